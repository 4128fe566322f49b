/*
 * Keeps the mouse position, buttons and show counter, and answers the interrupt calls that read or
 * change them. The position is clamped when stored and again when read, so a change of screen mode
 * cannot yield a point off the screen. Showing, hiding, resetting and visible moves tell the
 * machine that its overlay changed.
 */
#include <algorithm>

#include "platform/machine.h"

namespace pc {

void MouseDriver::PowerOn() {
  x_ = GraphWidth / 2;  // the middle of the text screen it starts on
  y_ = TextHeight / 2;
  counter_ = -1;
  buttons_ = 0;
}

void MouseDriver::Reset() {
  counter_ = -1;
  x_ = VirtualWidth() / 2;
  y_ = VirtualHeight() / 2;
  TheMachine().OverlayChanged();
}

void MouseDriver::Show() {
  // The counter never rises above 0: extra shows do not bank up.
  if (counter_ < 0) ++counter_;
  TheMachine().OverlayChanged();
}

void MouseDriver::Hide() {
  // Hides add up: two from 0 give -2, and two Shows are needed to return to 0.
  --counter_;
  TheMachine().OverlayChanged();
}

int MouseDriver::VirtualHeight() const {
  return TheMachine().Graphics() ? GraphHeight : TextHeight;
}

int MouseDriver::X() const {
  int x = std::clamp(x_, 0, VirtualWidth() - 1);
  // Text mode snaps to the cell's left edge: 21 gives 16.
  return TheMachine().Graphics() ? x : x & ~7;
}

int MouseDriver::Y() const {
  int y = std::clamp(y_, 0, VirtualHeight() - 1);
  return TheMachine().Graphics() ? y : y & ~7;
}

void MouseDriver::MoveTo(int x, int y) {
  int oldCol = X() / 8, oldRow = Y() / 8;
  x_ = std::clamp(x, 0, VirtualWidth() - 1);
  y_ = std::clamp(y, 0, VirtualHeight() - 1);
  // A move from x 17 to 22 stays in column 2 and reports nothing.
  if (CursorShown() && (X() / 8 != oldCol || Y() / 8 != oldRow)) TheMachine().OverlayChanged();
}

void MouseDriver::Interrupt(Registers& regs) {
  switch (regs.AX) {
    case 0:
      Reset();
      regs.AX = 0xFFFF;  // installed
      regs.BX = 3;       // three buttons
      break;
    case 1:
      Show();
      break;
    case 2:
      Hide();
      break;
    case 3:
      TheMachine().PollInput();
      regs.BX = buttons_;
      regs.CX = static_cast<Word>(X());
      regs.DX = static_cast<Word>(Y());
      break;
    default:
      break;
  }
}

}  // namespace pc
