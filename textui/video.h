// Direct video writer: characters and attributes stored straight into text
// video memory, relative to the console library's current window, and the
// saving and restoring of the console window state.
//
// Every position is 1-based within the current window (WindMin, WindMax);
// runs are clipped at the window's right and bottom edges and never wrap.
// When the console library reports that the adapter needs it (CheckSnow), each
// store waits for the start of a display retrace.
#pragma once
#include <string_view>

#include "platform/types.h"

// A saved console state: window corners, window-relative cursor, attribute.
struct WindowState {
  Word WindMin;
  Word WindMax;
  Byte X;
  Byte Y;
  Byte Attr;
};

// The eight characters of a frame, in the order corners and edges are drawn.
struct FrameSet {
  Byte TopLeft;
  Byte Top;
  Byte TopRight;
  Byte Left;
  Byte Right;
  Byte BottomLeft;
  Byte Bottom;
  Byte BottomRight;
};

extern const FrameSet SingleFrame;
extern const FrameSet DoubleFrame;

void SaveWindowState(WindowState& s);
// Sets the window corners directly (no check, no homing), then the cursor and
// the attribute.
void RestoreWindowState(const WindowState& s);

// Draws Frame along the edge of the current window in FrameAttr, centres Title
// (at most 63 characters, then at most the frame's inner width) in the top edge
// in TitleAttr, and shrinks the current window by one cell on every side.
void FrameWindow(std::string_view title, const FrameSet& frame, Byte titleAttr, Byte frameAttr);

// Clipped runs within one row of the current window.
void PutString(Byte x, Byte y, std::string_view s, Byte attr);
void PutChars(Byte x, Byte y, Byte count, Byte ch, Byte attr);

// Whole-window operations.
void FillWindow(Byte ch, Byte attr);
// The buffer holds the window's cells row after row, character then
// attribute, WindowBufferSize() bytes; the caller owns it.
void SaveWindowBlock(void* buffer);
void RestoreWindowBlock(const void* buffer);
Word WindowBufferSize();
