// A text-mode picture of any size, as the text-art formats hold one, and the
// 80x25 screen that a .gyf picture is.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/types.h"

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

struct TextPicture {
  int width = 0;
  int height = 0;
  std::vector<TextCell> cells;  // row by row
  bool ice = false;             // bit 7 of an attribute brightens the background instead of blinking

  TextPicture() = default;
  TextPicture(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

  TextCell& At(int col, int row) { return cells[static_cast<std::size_t>(row) * width + col]; }
  const TextCell& At(int col, int row) const { return cells[static_cast<std::size_t>(row) * width + col]; }
  // Grows the picture to `rows` rows of blanks; never shrinks it.
  void EnsureRows(int rows) {
    if (rows <= height) return;
    height = rows;
    cells.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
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
