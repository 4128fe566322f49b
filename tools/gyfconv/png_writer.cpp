#include "tools/gyfconv/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

#include "platform/vga_palette.h"
#include "platform/vga_render.h"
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

// A 16-colour palette image from rows of packed 4-bit indices. libpng
// reports errors by longjmp: nothing with a destructor lives in this frame.
bool WritePalettePng(const Byte* rows, int width, int height, Packing packing, std::vector<Byte>* out,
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
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (std::size_t i = 0; i < 16; ++i) palette[i] = {pc::VgaPalette[i].r, pc::VgaPalette[i].g, pc::VgaPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  if (packing == Packing::Matches) {
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else {
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  }
  png_write_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) / 2;
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<std::size_t>(y) * rowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Packing PackingFor(const TextPicture& screen) {
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < screen.cells.size(); ++i) repeats += screen.cells[i] == screen.cells[i - 1];
  return repeats * 2 >= screen.cells.size() ? Packing::Matches : Packing::Runs;
}

}  // namespace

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
  const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
  // Kept from one picture to the next: a batch converts thousands on each
  // thread, and fresh buffers of this size cost more in page faults than
  // the drawing does.
  thread_local std::vector<std::uint8_t> indices;
  thread_local std::vector<Byte> packed;
  indices.resize(pixels);
  packed.resize(pixels / 2);
  pc::RenderIndexed(view, render, indices.data(), static_cast<std::size_t>(size.width));
  for (std::size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<Byte>((indices[2 * i] << 4) | indices[2 * i + 1]);
  }
  std::vector<Byte> out;
  out.reserve(64 * 1024);
  const char* error = nullptr;
  if (!WritePalettePng(packed.data(), size.width, size.height, PackingFor(screen), &out, &error)) {
    throw FileError(std::string("the PNG cannot be made: ") + error);
  }
  return out;
}

}  // namespace gyfconv
