#include "tools/gyfconv/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <thread>

#include "platform/vga_palette.h"
#include "platform/vga_render.h"
#include "tools/gyfconv/cell_render.h"
#include "tools/gyfconv/notes.h"

namespace gyfconv {
namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<Byte>*>(png_get_io_ptr(png));
  bool full = false;
  try {
    out->insert(out->end(), data, data + size);
  } catch (...) {
    full = true;
  }
  if (full) png_error(png, "out of memory");
}

void Flush(png_structp) {}

// How to compress a picture's pixels, chosen for speed with a fair size.
enum class Packing {
  Matches,  // deflate's level 3 on the rows as they are: for runs of equal cells,
            // whose repeating glyph patterns it finds at little cost
  Quick,    // deflate's quickest level: for busy pictures, where a longer search costs
            // most and finds little (it is still smaller and quicker than run-length
            // coding rows against the ones above, which loses the glyphs' repeats)
};

// The rows of the image each scan line of the picture gives: `num` in `den`
// when stretched.
struct Stretch {
  int num = 1, den = 1;
};

Stretch StretchOf(const PngOptions& options) {
  if (!options.dosAspect) return {};
  return options.nineDot ? Stretch{27, 20} : Stretch{6, 5};
}

// A 16-colour palette image (`palette` given) or an RGB one, its rows made
// on demand. libpng reports errors by longjmp: nothing with a destructor
// lives in this frame.
template <typename MakeRow>
bool WritePng(int width, int height, const Palette* palette, Packing packing, MakeRow& makeRow, std::vector<Byte>* out,
              const char** error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "libpng failed";
    return false;
  }
  // Tall pieces are taller than libpng's default limit of a million rows.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), palette ? 4 : 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_color colours[16];
    for (std::size_t i = 0; i < 16; ++i) colours[i] = {(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};
    png_set_PLTE(png, info, colours, 16);
  }
  if (packing == Packing::Matches) {
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else {
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, makeRow(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Packing PackingFor(const TextPicture& picture) {
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < picture.cells.size(); ++i) repeats += picture.cells[i] == picture.cells[i - 1];
  return repeats * 2 >= picture.cells.size() ? Packing::Matches : Packing::Quick;
}

}  // namespace

PngSize PngSizeOf(const TextPicture& picture, const PngOptions& options) {
  const Stretch stretch = StretchOf(options);
  const long long lines = static_cast<long long>(picture.height) * (picture.font ? picture.font->height : pc::CellHeight);
  return {static_cast<long long>(picture.width) * (options.nineDot ? 9 : 8) * options.scale,
          (lines * stretch.num + stretch.den - 1) / stretch.den * options.scale};
}

namespace {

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

void PutBe32(std::vector<Byte>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(value >> shift));
}

void PutChunk(std::vector<Byte>& out, const char* type, const Byte* data, std::size_t size) {
  PutBe32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// One band of rows deflated on its own: raw deflate that ends on a byte
// boundary (or, for the last band, the stream's end), and the Adler-32 of
// the rows it holds.
struct Band {
  std::vector<Byte> deflated;
  uLong adler = 1;
  std::size_t rawBytes = 0;
  bool failed = false;
};

void DeflateBand(const TextPicture& picture, const PngOptions& options, const PngSize& size, int first, int last,
                 bool final, Band& band) {
  RowMaker makeRow(picture, options, size);
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    band.failed = true;
    return;
  }
  const std::size_t rowBytes = makeRow.RowBytes();
  std::vector<Byte> row(rowBytes + 1, 0);  // filter type 0, then the row
  Byte chunk[1 << 16];
  const auto pump = [&](int flush) {
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      if (deflate(&z, flush) == Z_STREAM_ERROR) band.failed = true;
      band.deflated.insert(band.deflated.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (int y = first; y < last; ++y) {
    std::copy_n(makeRow(y), rowBytes, row.begin() + 1);
    band.adler = adler32(band.adler, row.data(), static_cast<uInt>(row.size()));
    band.rawBytes += row.size();
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    pump(Z_NO_FLUSH);
  }
  pump(final ? Z_FINISH : Z_SYNC_FLUSH);
  deflateEnd(&z);
}

// A large image's bands deflated on several threads at once and joined into
// one zlib stream, as parallel gzip does; the container written here, since
// libpng takes its rows one after another.
std::vector<Byte> ParallelPng(const TextPicture& picture, const PngOptions& options, const PngSize& size) {
  const int height = static_cast<int>(size.height);
  const int bands = static_cast<int>(std::min<unsigned>(options.threads, 16));
  std::vector<Band> done(static_cast<std::size_t>(bands));
  {
    std::vector<std::jthread> workers;
    for (int b = 0; b < bands; ++b) {
      const int first = static_cast<int>(static_cast<long long>(height) * b / bands);
      const int last = static_cast<int>(static_cast<long long>(height) * (b + 1) / bands);
      workers.emplace_back(DeflateBand, std::cref(picture), std::cref(options), std::cref(size), first, last,
                           b + 1 == bands, std::ref(done[static_cast<std::size_t>(b)]));
    }
  }
  std::size_t deflated = 0;
  uLong adler = 1;
  for (const Band& band : done) {
    if (band.failed) throw FileError("the PNG cannot be made: zlib failed");
    deflated += band.deflated.size();
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
  }

  std::vector<Byte> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(deflated + deflated / 1000 + 1024);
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
  // The zlib stream across IDAT chunks: its header, each band (let go of as
  // soon as it is copied), its checksum.
  static const Byte ZlibHeader[] = {0x78, 0x01};
  PutChunk(out, "IDAT", ZlibHeader, sizeof ZlibHeader);
  constexpr std::size_t IdatBytes = std::size_t{1} << 30;
  for (Band& band : done) {
    for (std::size_t at = 0; at < band.deflated.size(); at += IdatBytes) {
      PutChunk(out, "IDAT", band.deflated.data() + at, std::min(IdatBytes, band.deflated.size() - at));
    }
    std::vector<Byte>().swap(band.deflated);
  }
  std::vector<Byte> checksum;
  PutBe32(checksum, static_cast<std::uint32_t>(adler));
  PutChunk(out, "IDAT", checksum.data(), checksum.size());
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

// Below this many bytes of raw image one thread is quicker than starting more.
constexpr std::size_t ParallelRawBytes = std::size_t{4} << 20;

}  // namespace

std::vector<Byte> EncodePng(const TextPicture& picture, const PngOptions& options) {
  const PngSize size = PngSizeOf(picture, options);
  if (size.width > 0x7FFFFFFF || size.height > 0x7FFFFFFF) {
    throw InputError("its PNG would be " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " pixels, more than a PNG can hold");
  }
  RowMaker makeRow(picture, options, size);
  const std::size_t raw = static_cast<std::size_t>(size.height) * (makeRow.RowBytes() + 1);
  if (options.threads > 1 && raw >= ParallelRawBytes) return ParallelPng(picture, options, size);
  const bool rgb = !picture.rgb.empty();
  const Palette palette = picture.palette.value_or(pc::VgaPalette);
  // A large image gets room for itself as it would be stored raw, which
  // deflate never exceeds by much: no copying as it grows, and the pages it
  // does not fill are never touched. A small one starts in a block the heap
  // reuses, since a batch makes thousands on every core and blocks the
  // system maps and unmaps each time serialize them.
  std::vector<Byte> out;
  out.reserve(raw > (std::size_t{1} << 20) ? raw + 64 * 1024 : 64 * 1024);
  const char* error = nullptr;
  if (!WritePng(static_cast<int>(size.width), static_cast<int>(size.height), rgb ? nullptr : &palette,
                PackingFor(picture), makeRow, &out, &error)) {
    throw FileError(std::string("the PNG cannot be made: ") + error);
  }
  return out;
}

const char* PngLibraryVersion() { return png_get_libpng_ver(nullptr); }

}  // namespace gyfconv
