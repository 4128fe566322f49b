#include "platform/memory.h"

#include "platform/machine.h"

// The caller's address names the poll site of a program spinning on a live
// location (the tick count), so the machine can tell a loop from one read.
Byte MemB(Word seg, Word ofs) { return pc::TheMachine().ReadB(seg, ofs, __builtin_return_address(0)); }

Word MemW(Word seg, Word ofs) {
  pc::Machine& m = pc::TheMachine();
  Byte lo = m.ReadB(seg, ofs, __builtin_return_address(0));
  Byte hi = m.ReadB(seg, static_cast<Word>(ofs + 1));
  return static_cast<Word>(lo | (hi << 8));
}

void SetMemB(Word seg, Word ofs, Byte value) { pc::TheMachine().WriteB(seg, ofs, value); }

void SetMemW(Word seg, Word ofs, Word value) {
  pc::Machine& m = pc::TheMachine();
  m.WriteB(seg, ofs, static_cast<Byte>(value & 0xFF));
  m.WriteB(seg, static_cast<Word>(ofs + 1), static_cast<Byte>(value >> 8));
}
