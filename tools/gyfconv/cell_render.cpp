/*
 * Draws a TextPicture one line of dots at a time, as palette indices, as packed 4-bit pixels or as
 * 24-bit RGB. The constructor settles which glyph rows and palette apply, and DotsOf then works
 * out a cell's glyph row and colours for the line methods. PackedLine8 instead prepares a whole
 * text row once and reuses it for that row's lines, so it gains most when lines are asked for in
 * order.
 */
#include "tools/gyfconv/cell_render.h"

#include <cstring>

#include "platform/vga_font.h"
#include "platform/vga_render.h"

namespace gyfconv {

CellRenderer::CellRenderer(const TextPicture& picture, const CellRenderOptions& options)
    : picture_(picture),
      options_(options),
      cellWidth_(options.nineDot ? 9 : 8),
      glyphHeight_(picture.font ? picture.font->height : pc::CellHeight),
      twoSets_(picture.font && picture.font->glyphs == 512),
      palette_(picture.palette.value_or(pc::VgaPalette)) {
  if (picture.font) {
    // Points into the font's rows without copying them.
    glyphs_ = picture.font->rows.data();
    return;
  }
  vga_.resize(256 * static_cast<std::size_t>(glyphHeight_));
  for (int ch = 0; ch < 256; ++ch) {
    const pc::Glyph8x16& glyph = pc::VgaGlyph8x16(static_cast<Byte>(ch));
    for (int line = 0; line < glyphHeight_; ++line) vga_[static_cast<std::size_t>(ch * glyphHeight_ + line)] = glyph[line];
  }
  glyphs_ = vga_.data();
}

CellRenderer::Dots CellRenderer::DotsOf(TextCell cell, int line) const {
  const bool ice = picture_.ice;
  // With 512 glyphs, attribute bit 3 picks the second set, so only three bits are left for the
  // ink.
  const int set = twoSets_ && (cell.attr & 0x08) ? 256 : 0;
  const std::uint8_t ink = cell.attr & (twoSets_ ? 0x07 : 0x0F);
  const std::uint8_t paper = (cell.attr >> 4) & (ice ? 0x0F : 0x07);
  // In the dark phase a blinking cell shows only its paper. With ice on, bit 7 belongs to the
  // paper colour and nothing blinks.
  const bool hidden = !ice && !options_.blinkOn && (cell.attr & 0x80) != 0;
  const Byte bits = hidden ? 0 : glyphs_[static_cast<std::size_t>((set + cell.ch) * glyphHeight_ + line)];
  // Characters C0h to DFh repeat their eighth dot in the ninth, so that horizontal lines join up;
  // the others get paper there.
  const bool ninth = cell.ch >= 0xC0 && cell.ch <= 0xDF && (bits & 1);
  return {bits, ninth, ink, paper};
}

void CellRenderer::IndexedLine(int y, std::uint8_t* out) const {
  const int row = y / glyphHeight_, line = y % glyphHeight_;
  const TextCell* cells = &picture_.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width)];
  for (int col = 0; col < picture_.width; ++col) {
    const Dots d = DotsOf(cells[col], line);
    for (int dot = 0; dot < 8; ++dot) out[dot] = (d.bits & (0x80 >> dot)) ? d.ink : d.paper;
    if (options_.nineDot) out[8] = d.ninth ? d.ink : d.paper;
    out += cellWidth_;
  }
}

namespace {

// The dots a glyph's row lights, as the four bytes of 4-bit pixels they
// become (the left dot in a byte's high half), each lit dot's nibble 0Fh.
struct DotMasks {
  // Indexed by a glyph row's bits: A0h gives the bytes F0 F0 00 00. Copying bytes in and out with
  // memcpy keeps that order in memory on any machine.
  std::uint32_t of[256];
  DotMasks() {
    for (int bits = 0; bits < 256; ++bits) {
      Byte bytes[4];
      for (int b = 0; b < 4; ++b) {
        bytes[b] = static_cast<Byte>(((bits & (0x80 >> (2 * b))) ? 0xF0 : 0) | ((bits & (0x40 >> (2 * b))) ? 0x0F : 0));
      }
      std::memcpy(&of[bits], bytes, 4);
    }
  }
};
const DotMasks Masks;

// Stands in for hidden glyphs; its 32 rows cover the tallest font ReadXBin accepts.
const Byte BlankGlyph[32] = {};

}  // namespace

void CellRenderer::PackedLine8(int y, std::uint8_t* out) const {
  const int row = y / glyphHeight_, line = y % glyphHeight_;
  // This const method changes the kept row, which is rebuilt only when the row number changes, not
  // when cells do.
  if (row != packedRowIndex_) {
    packedRowIndex_ = row;
    packedRow_.resize(static_cast<std::size_t>(picture_.width));
    const TextCell* cells = &picture_.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width)];
    for (int col = 0; col < picture_.width; ++col) {
      const TextCell cell = cells[col];
      const Dots d = DotsOf(cell, 0);
      const int set = twoSets_ && (cell.attr & 0x08) ? 256 : 0;
      const bool hidden = !picture_.ice && !options_.blinkOn && (cell.attr & 0x80) != 0;
      // Multiplying copies the colour into all eight nibbles.
      const std::uint32_t paper = d.paper * 0x11111111u, ink = d.ink * 0x11111111u;
      packedRow_[static_cast<std::size_t>(col)] = {
          hidden ? BlankGlyph : glyphs_ + static_cast<std::size_t>((set + cell.ch) * glyphHeight_), paper, paper ^ ink};
    }
  }
  for (const PackedCell& c : packedRow_) {
    // Lit nibbles flip from paper to ink. With ink 7 and paper 1 the flip is 6 per nibble, so a
    // mask byte of F0h gives 71h.
    const std::uint32_t dots = c.paper ^ (Masks.of[c.glyph[line]] & c.flip);
    std::memcpy(out, &dots, 4);
    out += 4;
  }
}

void CellRenderer::RgbLine(int y, std::uint8_t* out) const {
  const int row = y / glyphHeight_, line = y % glyphHeight_;
  const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width);
  for (int col = 0; col < picture_.width; ++col) {
    const Dots d = DotsOf(picture_.cells[first + col], line);
    Rgb24 ink = PackRgb(palette_[d.ink]), paper = PackRgb(palette_[d.paper]);
    // A cell's own 24-bit colours go before the palette, ink and paper each by itself.
    if (!picture_.rgb.empty()) {
      const CellRgb& own = picture_.rgb[first + col];
      if (own.ink != NoRgb) ink = own.ink;
      if (own.paper != NoRgb) paper = own.paper;
    }
    for (int dot = 0; dot < cellWidth_; ++dot) {
      const bool lit = dot < 8 ? (d.bits & (0x80 >> dot)) != 0 : d.ninth;
      const Rgb24 c = lit ? ink : paper;
      *out++ = static_cast<std::uint8_t>(c >> 16);
      *out++ = static_cast<std::uint8_t>(c >> 8);
      *out++ = static_cast<std::uint8_t>(c);
    }
  }
}

}  // namespace gyfconv
