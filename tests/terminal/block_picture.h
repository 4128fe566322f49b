// Cells of block glyphs drawn as a terminal that draws them itself would:
// each block of the cell filled with its foreground or its background. The
// blocks are read from the characters' Unicode names (half blocks,
// quadrants, sextants), apart from the host's own table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/terminal/screen_writer.h"

namespace pc::terminal::testing {

// The blocks of a 2x3 grid (bit 0 top left, then row by row) that a sextant
// character (or a left or right half block) inks; nullopt for any other.
inline std::optional<unsigned> SextantInk(char32_t g) {
  if (g == U' ') return 0u;
  if (g == U'\u2588') return 63u;
  if (g == U'\u258C') return 21u;  // left half: sextants 1, 3, 5
  if (g == U'\u2590') return 42u;
  if (g >= 0x1FB00 && g <= 0x1FB3B) {
    // BLOCK SEXTANT-n: the 60 patterns in order, skipping left and right half.
    unsigned m = static_cast<unsigned>(g - 0x1FB00) + 1;
    if (m >= 21) ++m;
    if (m >= 42) ++m;
    return m;
  }
  return std::nullopt;
}

// The quadrants (bit 0 top left, 1 top right, 2 bottom left, 3 bottom
// right) a half block or quadrant character inks.
inline std::optional<unsigned> QuadrantInk(char32_t g) {
  switch (g) {
    case U' ': return 0u;
    case U'\u2580': return 3u;   // upper half
    case U'\u2584': return 12u;  // lower half
    case U'\u258C': return 5u;   // left half
    case U'\u2590': return 10u;  // right half
    case U'\u2588': return 15u;
    case U'\u2596': return 4u;   // lower left
    case U'\u2597': return 8u;   // lower right
    case U'\u2598': return 1u;   // upper left
    case U'\u2599': return 13u;  // upper left, lower left and lower right
    case U'\u259A': return 9u;   // upper left and lower right
    case U'\u259B': return 7u;   // upper left, upper right and lower left
    case U'\u259C': return 11u;  // upper left, upper right and lower right
    case U'\u259D': return 2u;   // upper right
    case U'\u259E': return 6u;   // upper right and lower left
    case U'\u259F': return 14u;  // upper right, lower left and lower right
    default: return std::nullopt;
  }
}

// A frame's cells as colour numbers, cellWidth x cellHeight pixels a cell
// (both even and the height a multiple of 3 keeps every block the same
// size). A cell that is no block character, or has the terminal's own
// colours, shows as 255.
struct CellPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline CellPicture DrawCells(const Frame& frame, int cellWidth, int cellHeight) {
  CellPicture pic;
  pic.width = frame.cols * cellWidth;
  pic.height = frame.rows * cellHeight;
  pic.pixels.assign(static_cast<std::size_t>(pic.width) * pic.height, 255);
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      const Cell& cell = frame.At(c, r);
      std::optional<unsigned> quad = QuadrantInk(cell.glyph);
      std::optional<unsigned> sext = quad ? std::nullopt : SextantInk(cell.glyph);
      if (!quad && !sext) continue;
      for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
          bool inked = false;
          int right = 2 * x >= cellWidth ? 1 : 0;
          if (quad) {
            inked = (*quad >> ((2 * y >= cellHeight ? 2 : 0) + right)) & 1;
          } else {
            inked = (*sext >> (2 * (3 * y / cellHeight) + right)) & 1;
          }
          std::uint8_t color = inked ? cell.fg : cell.bg;
          if (color > 15) color = cell.glyph == U' ' ? cell.bg : 255;
          pic.pixels[static_cast<std::size_t>(r * cellHeight + y) * pic.width + c * cellWidth + x] = color;
        }
      }
    }
  }
  return pic;
}

}  // namespace pc::terminal::testing
