// A text-mode picture of any size, as the text-art formats hold one, and the
// 80x25 screen that a .gyf picture is: its cells, and what some formats add
// to them (a font and a palette of their own, 24-bit colours per cell).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/vga_palette.h"

namespace gyfconv {

constexpr int ScreenCols = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenCols * ScreenRows * 2;

// What gyfconv takes in at most: the largest pictures traded are well under a
// megabyte, and a cursor move can ask for any row.
constexpr std::size_t MaxInputBytes = std::size_t{4} << 20;
constexpr std::size_t MaxCells = std::size_t{1} << 22;

struct TextCell {
  Byte ch = ' ';
  Byte attr = 0x07;
  bool operator==(const TextCell&) const = default;
};

// What a cell holds that nothing was written to: a blank, light grey on black,
// as a text screen is after it is cleared.
constexpr TextCell BlankCell{};

// A cell that shows nothing but black: one of the three empty glyphs on a
// black background that does not blink brightly.
inline bool ShowsBlack(TextCell cell, bool ice) {
  const bool emptyGlyph = cell.ch == 0x00 || cell.ch == 0x20 || cell.ch == 0xFF;
  const bool blackPaper = (cell.attr & 0x70) == 0 && !(ice && (cell.attr & 0x80) != 0);
  return emptyGlyph && blackPaper;
}

// A colour as 0xRRGGBB, or none.
using Rgb24 = std::uint32_t;
constexpr Rgb24 NoRgb = 0xFFFFFFFF;
inline Rgb24 PackRgb(int r, int g, int b) { return static_cast<Rgb24>((r << 16) | (g << 8) | b); }
inline Rgb24 PackRgb(const pc::Rgb& c) { return PackRgb(c.r, c.g, c.b); }

// The colours of a cell beyond the 16 (24-bit art): its attribute holds the
// nearest of the 16 beside them.
struct CellRgb {
  Rgb24 ink = NoRgb, paper = NoRgb;
  bool operator==(const CellRgb&) const = default;
};

using Palette = std::array<pc::Rgb, 16>;

// A font of the picture's own: 256 glyphs (512 for XBin's two sets, the
// second chosen by attribute bit 3), `height` rows each, one byte a row,
// bit 7 the leftmost dot.
struct Font {
  int height = 16;
  int glyphs = 256;
  std::vector<Byte> rows;
  std::string name;  // as SAUCE names it, when it is one
};

struct TextPicture {
  int width = 0;
  int height = 0;
  std::vector<TextCell> cells;  // row by row
  bool ice = false;             // bit 7 of an attribute brightens the background instead of blinking
  std::vector<CellRgb> rgb;     // empty, or one a cell
  std::optional<Palette> palette;     // none: the VGA's
  std::shared_ptr<const Font> font;   // none: the VGA's 8x16

  TextPicture() = default;
  TextPicture(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

  // Gives a cell colours beyond the 16, making room for them in every cell.
  void SetRgb(std::size_t cell, CellRgb colours) {
    if (rgb.empty()) {
      if (colours == CellRgb{}) return;
      rgb.resize(cells.size());
    }
    rgb[cell] = colours;
  }
  // The cells that have colours beyond the 16.
  std::size_t RgbCells() const {
    std::size_t n = 0;
    for (const CellRgb& c : rgb) n += !(c == CellRgb{});
    return n;
  }

  TextCell& At(int col, int row) { return cells[static_cast<std::size_t>(row) * width + col]; }
  const TextCell& At(int col, int row) const { return cells[static_cast<std::size_t>(row) * width + col]; }
  // Grows the picture to `rows` rows of blanks; never shrinks it.
  void EnsureRows(int rows) {
    if (rows <= height) return;
    height = rows;
    cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (!rgb.empty()) rgb.resize(cells.size());
  }
  bool IsScreen() const { return width == ScreenCols && height == ScreenRows; }
};

// The bytes of a text page, character then attribute, row by row: a .gyf
// picture, and the cells of an 80-column BIN.
std::vector<Byte> PageBytes(const TextPicture& picture);
// Cells from such bytes, `width` a row; a last row that is short is padded
// with blanks. `size` is a whole number of cells.
TextPicture PictureFromPage(const Byte* bytes, std::size_t size, int width);

}  // namespace gyfconv
