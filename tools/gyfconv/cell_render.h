// Draws a text picture of any size as the VGA shows text, one scan line at a
// time, so that a picture thousands of rows tall never needs its whole image
// in memory: 8 or 9 dots a cell, bit 7 blinking (in the phase asked) or, for
// iCE pictures, a bright background, and in 9-dot cells the ninth column of
// the line-drawing codes C0h..DFh repeating the eighth.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

struct CellRenderOptions {
  bool nineDot = false;
  bool blinkOn = true;
};

class CellRenderer {
 public:
  CellRenderer(const TextPicture& picture, const CellRenderOptions& options);

  int width() const { return picture_.width * cellWidth_; }  // in pixels
  int height() const { return picture_.height * glyphHeight_; }
  int glyphHeight() const { return glyphHeight_; }

  // Pixel row `y` as colour numbers 0..15, width() of them.
  void IndexedLine(int y, std::uint8_t* out) const;

 private:
  const TextPicture& picture_;
  CellRenderOptions options_;
  int cellWidth_;
  int glyphHeight_;
  std::vector<Byte> glyphs_;  // 256 glyphs, glyphHeight_ rows each, bit 7 the leftmost dot
};

}  // namespace gyfconv
