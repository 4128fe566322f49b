// Pop-up windows: framed, shadowed panels over the text screen, kept on a
// stack. Opening one saves the screen under it (shadow included) and leaves
// the console window set to its cleared interior; closing it puts the screen,
// the console window, the cursor and TextAttr back as they were.
#pragma once
#include <string_view>

#include "platform/memory.h"
#include "platform/types.h"
#include "textui/video.h"

// One open window. Record and buffer are heap blocks owned by the stack.
struct WindowRecord {
  WindowRecord* Prev;  // the window below, nullptr for the first
  WindowState State;   // the console state before the window opened
  void* Buffer;        // the saved area's cells, WindowBufferSize of that area
  bool Shadow;
  bool Margin;
  Byte X1, Y1, X2, Y2;  // 1-based screen corners, shadow not counted
};

// The newest open window, nullptr when none is open.
extern WindowRecord* TopWindow;

// Corners are 1-based screen positions. Title is cut to 63 characters. Back
// 8..15 also sets the blink bit of the window's attributes.
void OpenWindow(Byte x1, Byte y1, Byte x2, Byte y2, std::string_view title, Byte back, Byte titleFore,
                Byte textFore, bool shadow, bool margin);
// Closes the newest window; does nothing when none is open.
void CloseWindow();

// Text video memory as the shadow sees it: by the adapter found at start.
FarPtr VideoBase();
// Darkens the attributes of a screen rectangle (1-based, inclusive) in place.
void ShadowRect(FarPtr video, Byte xFrom, Byte yFrom, Byte xTo, Byte yTo);
Byte ShadowAttr(Byte attr);
