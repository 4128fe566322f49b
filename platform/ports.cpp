/*
 * Forwards port reads and interrupt flag changes to the one shared machine.
 */
#include "platform/ports.h"

#include "platform/machine.h"

Byte PortB(Word port) { return pc::TheMachine().InPort(port); }
void DisableInterrupts() { pc::TheMachine().SetInterruptFlag(false); }
void EnableInterrupts() { pc::TheMachine().SetInterruptFlag(true); }
