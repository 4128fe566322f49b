// The emulated screen as every host sees it: the text page or the 640x480
// framebuffer, the BIOS cursor and the mouse driver's text cursor, in one
// view that a host draws from (platform/vga_render.h draws it as pixels, the
// terminal host as cells).
#pragma once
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

  // The driver's text cursor covers this cell (0-based).
  bool MouseCursorAt(int col, int row) const { return mouseShown && col == mouseCol && row == mouseRow; }
};

// Whether any cell of a text view has its blink bit set (a host then redraws
// at the blink rate).
bool AnyCellBlinks(const DisplayView& view);

}  // namespace pc
