/*
 * Passes accesses to the one machine byte by byte, so words get the same live reads and screen
 * marking.
 */
#include "platform/memory.h"

#include "platform/machine.h"

Byte MemB(Word seg, Word ofs) { return pc::TheMachine().ReadB(seg, ofs); }

Word MemW(Word seg, Word ofs) {
  pc::Machine& m = pc::TheMachine();
  Byte lo = m.ReadB(seg, ofs);
  // The offset wraps inside the segment: a word at FFFFh has its high byte at 0.
  Byte hi = m.ReadB(seg, static_cast<Word>(ofs + 1));
  return static_cast<Word>(lo | (hi << 8));
}

void SetMemB(Word seg, Word ofs, Byte value) { pc::TheMachine().WriteB(seg, ofs, value); }

void SetMemW(Word seg, Word ofs, Word value) {
  pc::Machine& m = pc::TheMachine();
  m.WriteB(seg, ofs, static_cast<Byte>(value & 0xFF));
  m.WriteB(seg, static_cast<Word>(ofs + 1), static_cast<Byte>(value >> 8));
}
