/*
 * Copies character and attribute bytes between a picture's cells and a flat page; fonts, palettes
 * and 24-bit colours take no part.
 */
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

std::vector<Byte> PageBytes(const TextPicture& picture) {
  std::vector<Byte> bytes;
  bytes.reserve(picture.cells.size() * 2);
  for (const TextCell& cell : picture.cells) {
    bytes.push_back(cell.ch);
    bytes.push_back(cell.attr);
  }
  return bytes;
}

TextPicture PictureFromPage(const Byte* bytes, std::size_t size, int width) {
  const std::size_t cells = size / 2;
  const std::size_t w = static_cast<std::size_t>(width);
  // Rows are rounded up: 85 cells at width 80 make 2 rows, the last 75 cells blank. `width` must
  // be above zero.
  TextPicture picture(width, static_cast<int>((cells + w - 1) / w));
  for (std::size_t i = 0; i < cells; ++i) picture.cells[i] = {bytes[2 * i], bytes[2 * i + 1]};
  return picture;
}

}  // namespace gyfconv
