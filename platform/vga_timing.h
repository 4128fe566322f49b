// The VGA's timing in its 720x400 text mode, computed from its dot clock: the
// display status bits a program polls, and the blink phases the adapter
// derives from its frame count (the text cursor every 8 frames, blinking
// characters every 16). The machine answers the status port from here; every
// host blinks from here, so all of them blink in step with the machine clock.
#pragma once
#include <cstdint>

#include "platform/host.h"
#include "platform/types.h"

namespace pc {

// 28.322 MHz dot clock, 900 dots a line of which 720 are shown, 449 lines a
// frame of which 400 are shown: 70.09 frames a second.
constexpr std::uint64_t DotsPerSecond = 28'322'000;
constexpr std::uint64_t DotsPerLine = 900;
constexpr std::uint64_t ShownDots = 720;
constexpr std::uint64_t LinesPerFrame = 449;
constexpr std::uint64_t ShownLines = 400;
constexpr std::uint64_t DotsPerFrame = DotsPerLine * LinesPerFrame;
constexpr std::uint64_t CursorBlinkFrames = 8;
constexpr std::uint64_t CharBlinkFrames = 16;

// The display status register at machine time `t`: bit 0 while the beam is
// in any blanking, bit 3 during the vertical blanking.
Byte DisplayStatusAt(Nanos t);
// The first moment after `t` at which a bit of the display status changes.
Nanos NextDisplayStatusChange(Nanos t);

// The phases at `t`: the text cursor lit, blinking characters shown.
bool CursorOnAt(Nanos t);
bool BlinkOnAt(Nanos t);
// The first moment after `t` at which that phase changes.
Nanos NextCursorChange(Nanos t);
Nanos NextBlinkChange(Nanos t);

}  // namespace pc
