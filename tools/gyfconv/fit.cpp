/*
 * Copies an 80x25 window of a picture into a blank screen. The window's corner and the permission
 * to cut are checked before the copying, so a refusal throws without leaving a note. Cutting and
 * padding are separate findings: one picture can lose columns and gain blank rows, and then gets
 * both notes.
 */
#include "tools/gyfconv/fit.h"

#include <algorithm>
#include <string>

namespace gyfconv {
namespace {

// A range of one is a single number: 25 to 25 gives "rows 25", 1 to 80 "columns 1-80".
std::string Span(const char* what, int from, int to) {
  return std::string(what) + " " + std::to_string(from) + (to > from ? "-" + std::to_string(to) : "");
}

}  // namespace

TextPicture FitToScreen(const TextPicture& picture, const FitOptions& options, Notes& notes) {
  // Already the right size with the window at its corner: returned unchanged and without a note.
  if (picture.IsScreen() && options.row == 1 && options.column == 1) return picture;
  const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
  const int top = options.row - 1, left = options.column - 1;
  // These two checks keep at least one row and column in the window.
  if (top >= picture.height) {
    throw InputError("it has " + std::to_string(picture.height) + " rows: it has no row " + std::to_string(options.row));
  }
  if (left >= picture.width) {
    throw InputError("it has " + std::to_string(picture.width) + " columns: it has no column " +
                     std::to_string(options.column));
  }
  // With 100 columns and --column 41, left is 40, so 60 columns are shown and 20 padded.
  const int shownCols = std::min(ScreenCols, picture.width - left);
  const int shownRows = std::min(ScreenRows, picture.height - top);
  const bool cuts = left > 0 || top > 0 || picture.width - left > ScreenCols || picture.height - top > ScreenRows;
  const bool pads = shownCols < ScreenCols || shownRows < ScreenRows;
  const bool cropAsked = options.crop || options.row != 1 || options.column != 1;
  if (cuts && !cropAsked) {
    throw InputError("it is " + size + " cells and a .gyf 80x25: give --crop (and --row or --column to choose the part)");
  }

  TextPicture screen(ScreenCols, ScreenRows);
  screen.ice = picture.ice;
  screen.palette = picture.palette;
  screen.font = picture.font;
  std::size_t cut = 0, cutShowing = 0;
  for (int r = 0; r < picture.height; ++r) {
    for (int c = 0; c < picture.width; ++c) {
      const TextCell cell = picture.At(c, r);
      const int x = c - left, y = r - top;
      if (x >= 0 && x < ScreenCols && y >= 0 && y < ScreenRows) {
        screen.At(x, y) = cell;
        // An empty rgb means the picture has no 24-bit colours, and the screen then stays without
        // them too.
        if (!picture.rgb.empty()) {
          screen.SetRgb(static_cast<std::size_t>(y * ScreenCols + x),
                        picture.rgb[static_cast<std::size_t>(r) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(c)]);
        }
      } else {
        ++cut;
        // Adds 1 for a cell that is not plain black, so the note tells real losses from empty
        // margins.
        cutShowing += !ShowsBlack(cell, picture.ice);
      }
    }
  }
  if (cut > 0) {
    notes.Add("cut to " + Span("columns", left + 1, left + shownCols) + " and " +
              Span("rows", top + 1, top + shownRows) + " of its " + size + ": " + Count(cut, "cell", "cells") +
              " left out, " + std::to_string(cutShowing) + " of them not black");
  }
  if (pads) {
    std::string where;
    if (shownCols < ScreenCols) where = Span("columns", shownCols + 1, ScreenCols);
    if (shownRows < ScreenRows) where += (where.empty() ? "" : " and ") + Span("rows", shownRows + 1, ScreenRows);
    notes.Add("padded " + where + " with blanks");
  }
  return screen;
}

}  // namespace gyfconv
