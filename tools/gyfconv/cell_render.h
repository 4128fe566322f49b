// Draws a text picture of any size as the VGA shows text, one scan line at a
// time, so that a picture thousands of rows tall never needs its whole image
// in memory: 8 or 9 dots a cell, bit 7 blinking (in the phase asked) or, for
// iCE pictures, a bright background, and in 9-dot cells the ninth column of
// the line-drawing codes C0h..DFh repeating the eighth. The picture's own
// font and palette stand in for the VGA's; with 512 glyphs, attribute bit 3
// picks the second 256 and the foreground has 8 colours. Its 24-bit colours
// need RGB lines.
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
  // The same as R, G, B bytes, with the cells' 24-bit colours.
  void RgbLine(int y, std::uint8_t* out) const;
  // Pixel row `y` of 8-dot cells as colour numbers packed two to a byte (the
  // left one in the high half), width() / 2 bytes: the common case, made fast.
  void PackedLine8(int y, std::uint8_t* out) const;

 private:
  const TextPicture& picture_;
  CellRenderOptions options_;
  int cellWidth_;
  int glyphHeight_;
  bool twoSets_;
  const Byte* glyphs_;  // 256 or 512 glyphs, glyphHeight_ rows each, bit 7 the leftmost dot
  std::vector<Byte> vga_;
  Palette palette_;

  struct Dots {
    Byte bits;  // the glyph's row
    bool ninth;
    std::uint8_t ink, paper;
  };
  Dots DotsOf(TextCell cell, int line) const;

  // What PackedLine8 needs of each cell of a row, made once for its lines:
  // its four bytes of a line are paper ^ (mask of the lit dots & flip).
  struct PackedCell {
    const Byte* glyph;  // its first row (a blank one while hidden)
    std::uint32_t paper;  // every dot in the paper colour
    std::uint32_t flip;   // paper ^ ink, every dot
  };
  mutable std::vector<PackedCell> packedRow_;
  mutable int packedRowIndex_ = -1;
};

}  // namespace gyfconv
