// gyfconv's PNG writer (png_writer.h's EncodePng, which its converter calls)
// in the page, where libdeflate is not at hand: the same image (gyfconv's
// CellRenderer draws every scan line, stretched and scaled as png_writer.h
// says), written by stb_image_write as 8-bit RGB.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "tools/gyfconv/cell_render.h"
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace gyfconv {
namespace {

// The image's rows each scan line of the picture gives: num in den.
struct Stretch {
  int num = 1, den = 1;
};
Stretch StretchOf(const PngOptions& options) {
  if (!options.dosAspect) return {};
  return options.nineDot ? Stretch{27, 20} : Stretch{6, 5};
}

}  // namespace

std::vector<Byte> EncodePng(const TextPicture& picture, const PngOptions& options) {
  const CellRenderer renderer(picture, {options.nineDot, options.blinkOn});
  const Stretch stretch = StretchOf(options);
  const long long width = static_cast<long long>(renderer.width()) * options.scale;
  const long long height = (static_cast<long long>(renderer.height()) * stretch.num + stretch.den - 1) / stretch.den *
                           options.scale;
  // What a page's memory holds with room to spare: a few pieces' worth.
  if (width <= 0 || height <= 0 || width * height > (1LL << 26)) {
    throw InputError("the picture is too large for a PNG made in the browser");
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<Byte> line(static_cast<std::size_t>(renderer.width()) * 3), rgb(w * h * 3);
  int made = -1;
  for (std::size_t y = 0; y < h; ++y) {
    const int source = static_cast<int>(static_cast<long long>(y / options.scale) * stretch.den / stretch.num);
    if (source != made) renderer.RgbLine(made = source, line.data());
    Byte* out = &rgb[y * w * 3];
    for (std::size_t x = 0; x < line.size(); x += 3) {
      for (int i = 0; i < options.scale; ++i, out += 3) std::copy_n(&line[x], 3, out);
    }
  }
  int length = 0;
  std::unique_ptr<unsigned char, decltype(&std::free)> png(
      stbi_write_png_to_mem(rgb.data(), static_cast<int>(w * 3), static_cast<int>(w), static_cast<int>(h), 3, &length),
      &std::free);
  if (!png) throw FileError("the PNG could not be written (out of memory)");
  return {png.get(), png.get() + length};
}

}  // namespace gyfconv
