// The real-mode address space of the emulated PC: byte and word access by
// segment and offset. It holds the BIOS data area (segment 0040h) and the text
// video pages (B000h monochrome, B800h colour).
//
// Some locations are live: the timer-tick count at 0040:006Ch is derived from
// the machine clock on every read, so a program polling it sees it advance.
// Writes into video memory mark the screen changed for the host.
#pragma once
#include "platform/types.h"

constexpr Word BiosDataSeg = 0x0040;
constexpr Word MonoTextSeg = 0xB000;
constexpr Word ColorTextSeg = 0xB800;

// BIOS data area offsets (segment 0040h).
constexpr Word BiosEquipment = 0x0010;   // bits 4-5: initial video mode, 11b = monochrome
constexpr Word BiosMemorySize = 0x0013;  // base memory in KB (word)
constexpr Word BiosVideoMode = 0x0049;   // current video mode
constexpr Word BiosScreenCols = 0x004A;  // screen width in columns (word)
constexpr Word BiosPageSize = 0x004C;    // bytes per video page (word)
constexpr Word BiosCursorPos = 0x0050;   // page 0 cursor: low byte column, high byte row (0-based)
constexpr Word BiosCursorShape = 0x0060; // low byte end scan line, high byte start scan line
constexpr Word BiosTickCount = 0x006C;   // 32-bit timer-tick count since midnight
constexpr Word BiosScreenRows = 0x0084;  // rows on screen minus one

// A far address.
struct FarPtr {
  Word Seg = 0;
  Word Ofs = 0;
};

Byte MemB(Word seg, Word ofs);
Word MemW(Word seg, Word ofs);  // little-endian, as the 8086 reads it
void SetMemB(Word seg, Word ofs, Byte value);
void SetMemW(Word seg, Word ofs, Word value);

inline Byte MemB(FarPtr p) { return MemB(p.Seg, p.Ofs); }
inline Word MemW(FarPtr p) { return MemW(p.Seg, p.Ofs); }
inline void SetMemB(FarPtr p, Byte value) { SetMemB(p.Seg, p.Ofs, value); }
inline void SetMemW(FarPtr p, Word value) { SetMemW(p.Seg, p.Ofs, value); }
