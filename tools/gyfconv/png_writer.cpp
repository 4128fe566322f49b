#include "tools/gyfconv/png_writer.h"

#include <png.h>

#include <array>
#include <string>

#include "platform/vga_palette.h"
#include "platform/vga_render.h"
#include "tools/gyfconv/notes.h"

namespace gyfconv {

std::vector<Byte> EncodePng(const TextPicture& screen, const PngOptions& options) {
  const std::vector<Byte> page = PageBytes(screen);
  pc::DisplayView view;
  view.text = page.data();
  view.cursorVisible = false;
  pc::RenderOptions render;
  render.nineDot = options.nineDot;
  render.blinkOn = options.blinkOn;
  render.iceColours = screen.ice;
  render.textCursor = false;
  render.mouseCursor = false;
  const pc::FrameSize size = pc::RenderSize(view, render);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  pc::RenderIndexed(view, render, indices.data(), static_cast<std::size_t>(size.width));

  std::array<std::uint8_t, 16 * 3> colormap{};
  for (std::size_t i = 0; i < pc::VgaPalette.size(); ++i) {
    colormap[i * 3] = pc::VgaPalette[i].r;
    colormap[i * 3 + 1] = pc::VgaPalette[i].g;
    colormap[i * 3 + 2] = pc::VgaPalette[i].b;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;  // 16 entries: written as a 4-bit palette image
  image.colormap_entries = 16;
  image.flags = PNG_IMAGE_FLAG_FAST;
  png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<Byte> out(bytes);
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, indices.data(), 0, colormap.data())) {
    std::string message = image.message;
    png_image_free(&image);
    throw FileError("the PNG cannot be made: " + message);
  }
  out.resize(bytes);
  return out;
}

}  // namespace gyfconv
