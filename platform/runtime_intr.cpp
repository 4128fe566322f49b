#include "platform/machine.h"
#include "platform/runtime.h"

// No activity is noted here: function 3 is a poll, and a loop of polls must
// stay a wait. The driver notes what changes the screen itself.
void Intr(Byte number, Registers& regs) {
  if (number == 0x33) pc::TheMachine().mouse().Interrupt(regs);
}
