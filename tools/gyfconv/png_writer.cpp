#include "tools/gyfconv/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/vga_palette.h"
#include "platform/vga_render.h"
#include "tools/gyfconv/cell_render.h"
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/png_deflate.h"

namespace gyfconv {
namespace {

// The rows of the image each scan line of the picture gives: `num` in `den`
// when stretched.
struct Stretch {
  int num = 1, den = 1;
};

Stretch StretchOf(const PngOptions& options) {
  if (!options.dosAspect) return {};
  return options.nineDot ? Stretch{27, 20} : Stretch{6, 5};
}

}  // namespace

PngSize PngSizeOf(const TextPicture& picture, const PngOptions& options) {
  const Stretch stretch = StretchOf(options);
  const long long lines = static_cast<long long>(picture.height) * (picture.font ? picture.font->height : pc::CellHeight);
  return {static_cast<long long>(picture.width) * (options.nineDot ? 9 : 8) * options.scale,
          (lines * stretch.num + stretch.den - 1) / stretch.den * options.scale};
}

namespace {

// The bytes of a row of the image, without its filter byte: 4 bits a pixel,
// or 3 bytes of RGB.
std::size_t RowBytesOf(const TextPicture& picture, const PngSize& size) {
  const std::size_t width = static_cast<std::size_t>(size.width);
  return picture.rgb.empty() ? (width + 1) / 2 : width * 3;
}

// Makes the image's rows, each from the picture's scan line it shows.
class RowMaker {
 public:
  RowMaker(const TextPicture& picture, const PngOptions& options, const PngSize& size)
      : renderer_(picture, {options.nineDot, options.blinkOn}),
        stretch_(StretchOf(options)),
        scale_(options.scale),
        nineDot_(options.nineDot),
        rgb_(!picture.rgb.empty()),
        line_(static_cast<std::size_t>(renderer_.width()) * (rgb_ ? 3 : 1)),
        packed_(rgb_ ? static_cast<std::size_t>(size.width) * 3 : (static_cast<std::size_t>(size.width) + 1) / 2) {}

  std::size_t RowBytes() const { return packed_.size(); }

  Byte* operator()(int y) {
    const int source = static_cast<int>(static_cast<long long>(y / scale_) * stretch_.den / stretch_.num);
    if (source == made_) return packed_.data();
    made_ = source;
    if (rgb_) {
      renderer_.RgbLine(source, line_.data());
      Byte* out = packed_.data();
      for (std::size_t x = 0; x < line_.size(); x += 3) {
        for (int i = 0; i < scale_; ++i, out += 3) std::copy_n(&line_[x], 3, out);
      }
      return packed_.data();
    }
    if (scale_ == 1 && !nineDot_) {
      renderer_.PackedLine8(source, packed_.data());
      return packed_.data();
    }
    renderer_.IndexedLine(source, line_.data());
    std::size_t out = 0;
    bool high = true;
    for (std::uint8_t colour : line_) {
      for (int i = 0; i < scale_; ++i) {
        if (high) {
          packed_[out] = static_cast<Byte>(colour << 4);
        } else {
          packed_[out++] |= colour;
        }
        high = !high;
      }
    }
    return packed_.data();
  }

 private:
  CellRenderer renderer_;
  Stretch stretch_;
  int scale_;
  bool nineDot_, rgb_;
  std::vector<std::uint8_t> line_;
  std::vector<Byte> packed_;
  int made_ = -1;  // the picture's scan line packed_ holds
};

void PutBe32(Byte* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<Byte>(value >> (24 - 8 * i));
}

void PutBe32(std::vector<Byte>& out, std::uint32_t value) {
  Byte bytes[4];
  PutBe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// A chunk whose length, type and data stand at `start` of `out` (the data
// `size` bytes after the 8 of its length and type): its length and CRC put in.
void SealChunk(std::vector<Byte>& out, std::size_t start, std::size_t size) {
  PutBe32(out.data() + start, static_cast<std::uint32_t>(size));
  PutBe32(out, libdeflate_crc32(0, out.data() + start + 4, size + 4));
}

void PutChunk(std::vector<Byte>& out, const char* type, const Byte* data, std::size_t size) {
  const std::size_t start = out.size();
  out.insert(out.end(), 4, 0);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  SealChunk(out, start, size);
}

// The signature, the header and the palette of a 16-colour or RGB image.
std::vector<Byte> BeginPng(const TextPicture& picture, const PngSize& size) {
  std::vector<Byte> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool rgb = !picture.rgb.empty();
  std::vector<Byte> header;
  PutBe32(header, static_cast<std::uint32_t>(size.width));
  PutBe32(header, static_cast<std::uint32_t>(size.height));
  header.insert(header.end(), {static_cast<Byte>(rgb ? 8 : 4), static_cast<Byte>(rgb ? 2 : 3), 0, 0, 0});
  PutChunk(out, "IHDR", header.data(), header.size());
  if (!rgb) {
    std::vector<Byte> colours;
    for (const pc::Rgb& c : picture.palette.value_or(pc::VgaPalette)) colours.insert(colours.end(), {c.r, c.g, c.b});
    PutChunk(out, "PLTE", colours.data(), colours.size());
  }
  return out;
}

void EndPng(std::vector<Byte>& out) { PutChunk(out, "IEND", nullptr, 0); }

// Where the image repeats itself: a cell's bytes in a row (two cells' at 9
// dots, whose pixels do not end on a byte), and a cell row's rows where the
// image is not stretched.
CellLayout CellLayoutOf(const TextPicture& picture, const PngOptions& options, std::size_t stride) {
  const std::size_t scale = static_cast<std::size_t>(options.scale);
  const std::size_t pixelBytes2 = picture.rgb.empty() ? 1 : 6;  // of two pixels
  const std::size_t cells = options.nineDot ? 2 : 1;
  const std::size_t cellBytes = cells * (options.nineDot ? 9 : 8) * scale * pixelBytes2 / 2;
  const std::size_t glyphRows = static_cast<std::size_t>(picture.font ? picture.font->height : pc::CellHeight);
  return {stride, cellBytes, options.dosAspect ? 0 : glyphRows * scale};
}

// Below this many bytes of raw image one thread draws it quicker than more.
constexpr std::size_t DrawnAloneBytes = std::size_t{4} << 20;

// The image drawn whole, each row after its filter byte (0, none: for
// 16-colour glyphs the others cost time and find less), and deflated in one
// go into a single IDAT.
std::vector<Byte> WholePng(const TextPicture& picture, const PngOptions& options, const PngSize& size) {
  const std::size_t rowBytes = RowBytesOf(picture, size) + 1;
  const std::size_t height = static_cast<std::size_t>(size.height);
  // Unfilled, so that pages are touched only as they are written.
  const std::unique_ptr<Byte[]> raw(new Byte[rowBytes * height]);
  const auto draw = [&](std::size_t first, std::size_t last) {
    RowMaker makeRow(picture, options, size);
    for (std::size_t y = first; y < last; ++y) {
      Byte* row = raw.get() + y * rowBytes;
      row[0] = 0;
      std::copy_n(makeRow(static_cast<int>(y)), rowBytes - 1, row + 1);
    }
  };
  // A large image is drawn on the threads that deflate it, a share each.
  const std::size_t shares = rowBytes * height >= DrawnAloneBytes ? std::max(options.threads, 1u) : 1;
  if (shares == 1) {
    draw(0, height);
  } else {
    std::vector<std::jthread> drawers;
    for (std::size_t t = 0; t < shares; ++t) drawers.emplace_back(draw, height * t / shares, height * (t + 1) / shares);
  }
  const std::vector<Byte> deflated =
      DeflateCellRows(std::span<const Byte>(raw.get(), rowBytes * height), CellLayoutOf(picture, options, rowBytes),
                      options.threads);
  std::vector<Byte> out = BeginPng(picture, size);
  out.reserve(out.size() + deflated.size() + 64);
  const std::size_t start = out.size();
  out.insert(out.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
  out.insert(out.end(), deflated.begin(), deflated.end());
  SealChunk(out, start, deflated.size());
  EndPng(out);
  return out;
}

// An image too large to hold whole, drawn and deflated a band of rows at a
// time (an eighth of the whole limit each), on several threads at once: each
// band draws the rows before it that its repeats may reach back into, so the
// bands are the same whatever the threads, and so is the file.
std::vector<Byte> BandedPng(const TextPicture& picture, const PngOptions& options, const PngSize& size) {
  const std::size_t rowBytes = RowBytesOf(picture, size) + 1;
  const std::size_t height = static_cast<std::size_t>(size.height);
  const std::size_t rowsPerBand = std::max<std::size_t>(1, options.wholeBytes / 8 / rowBytes);
  const std::size_t reach = (DeflateWindow + rowBytes - 1) / rowBytes;  // rows a band's repeats reach back into
  const std::size_t bands = (height + rowsPerBand - 1) / rowsPerBand;
  const CellLayout layout = CellLayoutOf(picture, options, rowBytes);
  struct Done {
    std::vector<Byte> deflated;
    std::uint32_t adler = 1;
    std::size_t bytes = 0;
  };
  std::vector<Done> done(bands);
  {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      RowMaker makeRow(picture, options, size);
      std::vector<Byte> rows;
      for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < bands;) {
        const std::size_t first = b * rowsPerBand, last = std::min(height, first + rowsPerBand);
        const std::size_t from = first - std::min(first, reach);
        rows.resize((last - from) * rowBytes);
        for (std::size_t y = from; y < last; ++y) {
          Byte* row = rows.data() + (y - from) * rowBytes;
          row[0] = 0;
          std::copy_n(makeRow(static_cast<int>(y)), rowBytes - 1, row + 1);
        }
        const std::size_t begin = (first - from) * rowBytes;
        done[b].deflated = DeflateBand(rows, layout, begin, rows.size(), b + 1 == bands);
        done[b].adler = Adler32(std::span<const Byte>(rows).subspan(begin));
        done[b].bytes = rows.size() - begin;
      }
    };
    std::vector<std::jthread> workers;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(options.threads, 1u), bands));
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  }
  std::size_t deflated = 0;
  std::uint32_t adler = 1;
  for (const Done& band : done) {
    deflated += band.deflated.size();
    adler = Adler32Combine(adler, band.adler, band.bytes);
  }
  std::vector<Byte> out = BeginPng(picture, size);
  out.reserve(out.size() + deflated + deflated / 1000 + 1024);
  // The zlib stream across IDAT chunks: its header, each band (let go of as
  // soon as it is copied), its checksum.
  PutChunk(out, "IDAT", ZlibHeader, sizeof ZlibHeader);
  constexpr std::size_t IdatBytes = std::size_t{1} << 30;
  for (Done& band : done) {
    for (std::size_t at = 0; at < band.deflated.size(); at += IdatBytes) {
      PutChunk(out, "IDAT", band.deflated.data() + at, std::min(IdatBytes, band.deflated.size() - at));
    }
    std::vector<Byte>().swap(band.deflated);
  }
  std::vector<Byte> checksum;
  PutAdler32(checksum, adler);
  PutChunk(out, "IDAT", checksum.data(), checksum.size());
  EndPng(out);
  return out;
}

}  // namespace

std::vector<Byte> EncodePng(const TextPicture& picture, const PngOptions& options) {
  const PngSize size = PngSizeOf(picture, options);
  if (size.width > 0x7FFFFFFF || size.height > 0x7FFFFFFF) {
    throw InputError("its PNG would be " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " pixels, more than a PNG can hold");
  }
  const std::size_t raw = static_cast<std::size_t>(size.height) * (RowBytesOf(picture, size) + 1);
  return raw <= options.wholeBytes ? WholePng(picture, options, size) : BandedPng(picture, options, size);
}

const char* PngLibraries() {
  // Worded so that no "deflate" stands before a number: Debian's lintian
  // takes that for a copy of zlib's own.
  static const std::string libraries = std::string("libdeflate version ") + LIBDEFLATE_VERSION_STRING;
  return libraries.c_str();
}

}  // namespace gyfconv
