// Where a picture of the framebuffer sits on the terminal, so that a mouse
// report's cell can be turned back into the framebuffer point under it.
#pragma once
#include <utility>

#include "platform/display.h"

namespace pc::terminal {

// In the picture's own units: for cell graphics a unit is one block of a
// cell (a cell is cellWidth x cellHeight of them: 1x2 for half blocks, 2x2
// for quadrants, 2x3 for sextants), for an image the terminal's pixels (a
// cell is its size in pixels) or whole cells (1x1).
struct ImageRect {
  int x = 0, y = 0, width = 0, height = 0;
  int cellWidth = 1, cellHeight = 1;
};

// The framebuffer pixel under the middle of terminal cell col,row (0-based);
// 0,0 when the picture is empty.
inline std::pair<int, int> FramebufferPointAt(const ImageRect& image, int col, int row) {
  if (image.width <= 0 || image.height <= 0) return {0, 0};
  double px = (col + 0.5) * image.cellWidth;
  double py = (row + 0.5) * image.cellHeight;
  return {static_cast<int>((px - image.x) * GraphWidth / image.width),
          static_cast<int>((py - image.y) * GraphHeight / image.height)};
}

}  // namespace pc::terminal
