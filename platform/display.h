// The emulated screen as every host sees it: the text page or the 640x480
// framebuffer, the BIOS cursor and the mouse driver's text cursor, in one
// view that a host draws from (platform/vga_render.h draws it as pixels, the
// terminal host as cells).
//
// Each row of the screen (a pixel row of the framebuffer, a row of text
// cells) carries the display version at which its video memory last
// changed, so that a host redraws only the rows written since the frame it
// shows. The cursors are drawn over video memory and carry no row: a host
// that draws them looks at where they were and are.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/types.h"

namespace pc {

constexpr int TextCols = 80;
constexpr int TextRows = 25;
constexpr int TextPageBytes = TextCols * TextRows * 2;
constexpr int GraphWidth = 640;
constexpr int GraphHeight = 480;
constexpr Byte GraphicsMode640x480 = 0x12;

// The mouse driver's default text cursor shows its cell with the attribute
// XORed with this mask.
constexpr Byte MouseTextCursorMask = 0x77;

// What a host needs to show the screen.
struct DisplayView {
  bool graphics = false;
  const Byte* text = nullptr;      // TextPageBytes bytes of page 0, char then attribute
  const Byte* framebuffer = nullptr; // GraphWidth * GraphHeight colour numbers 0..15
  int cursorCol = 0, cursorRow = 0;  // 0-based, from the BIOS data area
  bool cursorVisible = true;         // the BIOS cursor shape is not disabled
  Byte cursorStart = 6, cursorEnd = 7; // scan lines of the text cursor
  bool mouseShown = false;           // the driver's text cursor is shown
  int mouseCol = 0, mouseRow = 0;    // its cell, 0-based
  std::uint64_t version = 0;         // changes whenever anything shown changes
  // The version at which each row last changed (GraphHeight entries, the
  // first TextRows of them in text), and the one at which the whole screen
  // last did. Null when not known: every row may have changed.
  const std::uint64_t* rowVersions = nullptr;
  std::uint64_t wholeVersion = 0;

  // The display version at which row `row` (a pixel row in graphics, a row
  // of cells in text) last changed: a frame that shows a version at least
  // this shows the row as it is.
  std::uint64_t RowVersion(int row) const {
    return rowVersions ? std::max(rowVersions[row], wholeVersion) : version;
  }

  // The driver's text cursor covers this cell (0-based).
  bool MouseCursorAt(int col, int row) const { return mouseShown && col == mouseCol && row == mouseRow; }
};

// Whether any cell of a text view has its blink bit set (a host then redraws
// at the blink rate).
bool AnyCellBlinks(const DisplayView& view);

}  // namespace pc
