#include "tools/gyfconv/cell_render.h"

#include "platform/vga_font.h"
#include "platform/vga_render.h"

namespace gyfconv {

CellRenderer::CellRenderer(const TextPicture& picture, const CellRenderOptions& options)
    : picture_(picture), options_(options), cellWidth_(options.nineDot ? 9 : 8), glyphHeight_(pc::CellHeight) {
  glyphs_.resize(256 * static_cast<std::size_t>(glyphHeight_));
  for (int ch = 0; ch < 256; ++ch) {
    const pc::Glyph8x16& glyph = pc::VgaGlyph8x16(static_cast<Byte>(ch));
    for (int line = 0; line < glyphHeight_; ++line) glyphs_[static_cast<std::size_t>(ch * glyphHeight_ + line)] = glyph[line];
  }
}

void CellRenderer::IndexedLine(int y, std::uint8_t* out) const {
  const int row = y / glyphHeight_, line = y % glyphHeight_;
  const TextCell* cells = &picture_.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width)];
  const bool ice = picture_.ice;
  for (int col = 0; col < picture_.width; ++col) {
    const TextCell cell = cells[col];
    const std::uint8_t ink = cell.attr & 0x0F;
    const std::uint8_t paper = (cell.attr >> 4) & (ice ? 0x0F : 0x07);
    const bool hidden = !ice && !options_.blinkOn && (cell.attr & 0x80) != 0;
    const Byte bits = hidden ? 0 : glyphs_[static_cast<std::size_t>(cell.ch * glyphHeight_ + line)];
    for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? ink : paper;
    if (options_.nineDot) out[8] = (cell.ch >= 0xC0 && cell.ch <= 0xDF && (bits & 1)) ? ink : paper;
    out += cellWidth_;
  }
}

}  // namespace gyfconv
