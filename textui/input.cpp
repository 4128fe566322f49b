/*
 * Waits for and discards keys, times its tones by busy waiting on the BIOS tick counter, and
 * reaches the mouse through its interrupt.
 */
#include "textui/input.h"

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/runtime.h"

namespace {

constexpr Byte MouseInterrupt = 0x33;

void MouseCall(Word function) {
  Registers regs;
  regs.AX = function;
  Intr(MouseInterrupt, regs);
}

}  // namespace

void WaitKey() {
  // Only looks, so the key stays buffered for whoever reads next.
  while (!KeyPressed()) {
  }
}

void FlushKeys() {
  while (KeyPressed()) {
    ReadKey();
  }
}

void TickDelay(LongInt ticks) {
  if (ticks < 1) return;
  // A step ends at a tick change, so the first can be shorter than a full tick.
  for (LongInt step = 1; step <= ticks; ++step) {
    Word target = static_cast<Word>(MemW(BiosDataSeg, BiosTickCount) + 1);
    while (MemW(BiosDataSeg, BiosTickCount) < target) {
    }
  }
}

void ErrorTone() {
  Sound(200);
  TickDelay(3);
  NoSound();
  Sound(150);
  TickDelay(4);
  NoSound();
}

void ClickTone() {
  Sound(100);
  TickDelay(3);
  NoSound();
}

void MouseReset() { MouseCall(0); }
void MouseShow() { MouseCall(1); }
void MouseHide() { MouseCall(2); }

void MouseStatus(Integer& x, Integer& y, bool& left, bool& middle, bool& right) {
  Registers regs;
  regs.AX = 3;
  Intr(MouseInterrupt, regs);
  x = static_cast<Integer>(regs.CX);
  y = static_cast<Integer>(regs.DX);
  left = (regs.BX & 1) != 0;
  // Bit 2 is the middle button and bit 1 the right.
  middle = (regs.BX & 4) != 0;
  right = (regs.BX & 2) != 0;
}
