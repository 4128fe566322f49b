// I/O ports and the interrupt flag of the emulated PC.
//
// Port 3DAh (display status) is live: bit 0 is set during horizontal and
// vertical retrace and bit 3 during vertical retrace, computed from the machine
// clock for a 70 Hz text-mode frame. A program that spins on it passes the
// machine's idle point, so the spin ends in virtual time as in real time.
#pragma once
#include "platform/types.h"

constexpr Word DisplayStatusPort = 0x3DA;

Byte PortB(Word port);

// CLI and STI. Only recorded: nothing on this machine interrupts a program.
void DisableInterrupts();
void EnableInterrupts();
