#include "tools/gyfconv/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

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
  Matches,  // deflate's quick level on the rows as they are: for runs of equal cells,
            // whose repeating glyph patterns it finds
  Runs,     // each row against the one above (glyph rows repeat down a cell), run-length
            // coded: for busy pictures, where deflate's search finds little and costs most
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
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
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
  return repeats * 2 >= picture.cells.size() ? Packing::Matches : Packing::Runs;
}

}  // namespace

PngSize PngSizeOf(const TextPicture& picture, const PngOptions& options) {
  const Stretch stretch = StretchOf(options);
  const long long lines = static_cast<long long>(picture.height) * (picture.font ? picture.font->height : pc::CellHeight);
  return {static_cast<long long>(picture.width) * (options.nineDot ? 9 : 8) * options.scale,
          (lines * stretch.num + stretch.den - 1) / stretch.den * options.scale};
}

std::vector<Byte> EncodePng(const TextPicture& picture, const PngOptions& options) {
  const PngSize size = PngSizeOf(picture, options);
  if (size.width > 0x7FFFFFFF || size.height > 0x7FFFFFFF) {
    throw InputError("its PNG would be " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                     " pixels, more than a PNG can hold");
  }
  const CellRenderer renderer(picture, {options.nineDot, options.blinkOn});
  const Stretch stretch = StretchOf(options);
  const int scale = options.scale;
  const bool rgb = !picture.rgb.empty();
  const std::size_t channels = rgb ? 3 : 1;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(renderer.width()) * channels);
  std::vector<Byte> packed(rgb ? static_cast<std::size_t>(size.width) * 3 : (static_cast<std::size_t>(size.width) + 1) / 2);
  int made = -1;  // the picture's scan line `packed` holds
  auto makeRow = [&](int y) -> Byte* {
    const int source = static_cast<int>(static_cast<long long>(y / scale) * stretch.den / stretch.num);
    if (source == made) return packed.data();
    made = source;
    if (rgb) {
      renderer.RgbLine(source, line.data());
      Byte* out = packed.data();
      for (std::size_t x = 0; x < line.size(); x += 3) {
        for (int i = 0; i < scale; ++i, out += 3) std::copy_n(&line[x], 3, out);
      }
      return packed.data();
    }
    renderer.IndexedLine(source, line.data());
    std::size_t out = 0;
    bool high = true;
    for (std::uint8_t colour : line) {
      for (int i = 0; i < scale; ++i) {
        if (high) {
          packed[out] = static_cast<Byte>(colour << 4);
        } else {
          packed[out++] |= colour;
        }
        high = !high;
      }
    }
    return packed.data();
  };
  const Palette palette = picture.palette.value_or(pc::VgaPalette);
  std::vector<Byte> out;
  out.reserve(64 * 1024);
  const char* error = nullptr;
  if (!WritePng(static_cast<int>(size.width), static_cast<int>(size.height), rgb ? nullptr : &palette,
                PackingFor(picture), makeRow, &out, &error)) {
    throw FileError(std::string("the PNG cannot be made: ") + error);
  }
  return out;
}

const char* PngLibraryVersion() { return png_get_libpng_ver(nullptr); }

}  // namespace gyfconv
