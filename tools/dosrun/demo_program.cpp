/*
 * Clears a coloured screen, resets and shows the mouse through the driver interrupt, then handles
 * one key at a time until Esc.
 */
#include "tools/dosrun/demo_program.h"

#include "platform/crt.h"
#include "platform/runtime.h"

namespace dosrun {
namespace {

void DemoMain() {
  TextBackground(1);
  TextColor(14);
  ClrScr();
  WriteLn("Demo: type keys; Space beeps, Esc ends.");
  Registers regs;
  regs.AX = 0;
  Intr(0x33, regs);
  regs.AX = 1;
  Intr(0x33, regs);
  for (;;) {
    char c = ReadKey();
    if (c == 27) break;
    // An extended key arrives as two characters, zero and then its scan code, so the second must
    // be read here.
    if (c == 0) {
      Write("<0,");
      Byte scan = static_cast<Byte>(ReadKey());
      Write(std::to_string(scan));
      Write(">");
    } else if (c == ' ') {
      Sound(440);
      Delay(100);
      NoSound();
      Write(' ');
    } else {
      Write(c);
    }
  }
  Halt(0);
}

}  // namespace

const pc::ProgramInfo DemoProgram{"demo", "echoes keys; a test program for the runner", DemoMain,
                                  pc::Preference::Terminal};

}  // namespace dosrun
