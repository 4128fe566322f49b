#include "platform/vga_timing.h"

namespace pc {
namespace {

__extension__ using u128 = unsigned __int128;

std::uint64_t DotsAt(Nanos t) {
  return static_cast<std::uint64_t>(static_cast<u128>(t) * DotsPerSecond / NanosPerSecond);
}

Nanos TimeOfDot(std::uint64_t dot) {  // first nanosecond at which DotsAt() reaches dot
  u128 num = static_cast<u128>(dot) * NanosPerSecond;
  return static_cast<Nanos>((num + DotsPerSecond - 1) / DotsPerSecond);
}

std::uint64_t LineOf(std::uint64_t dot) { return (dot / DotsPerLine) % LinesPerFrame; }

// The first dot after `dot` at which a bit of the display status changes:
// bit 0 at the ends of each shown line's display and blanking, bit 3 at the
// start and end of the vertical blanking.
std::uint64_t NextStatusEdge(std::uint64_t dot) {
  std::uint64_t lineStart = dot - dot % DotsPerLine;
  std::uint64_t col = dot % DotsPerLine;
  std::uint64_t line = LineOf(dot);
  if (line >= ShownLines) return lineStart + (LinesPerFrame - line) * DotsPerLine;
  if (col < ShownDots) return lineStart + ShownDots;
  return lineStart + DotsPerLine;
}

bool PhaseOn(Nanos t, std::uint64_t frames) { return (DotsAt(t) / DotsPerFrame / frames) % 2 == 0; }

Nanos NextPhaseChange(Nanos t, std::uint64_t frames) {
  return TimeOfDot((DotsAt(t) / DotsPerFrame / frames + 1) * frames * DotsPerFrame);
}

}  // namespace

Byte DisplayStatusAt(Nanos t) {
  std::uint64_t dot = DotsAt(t);
  bool vertical = LineOf(dot) >= ShownLines;
  bool blanking = vertical || dot % DotsPerLine >= ShownDots;
  return static_cast<Byte>((blanking ? 0x01 : 0) | (vertical ? 0x08 : 0));
}

Nanos NextDisplayStatusChange(Nanos t) { return TimeOfDot(NextStatusEdge(DotsAt(t))); }

bool CursorOnAt(Nanos t) { return PhaseOn(t, CursorBlinkFrames); }
bool BlinkOnAt(Nanos t) { return PhaseOn(t, CharBlinkFrames); }
Nanos NextCursorChange(Nanos t) { return NextPhaseChange(t, CursorBlinkFrames); }
Nanos NextBlinkChange(Nanos t) { return NextPhaseChange(t, CharBlinkFrames); }

}  // namespace pc
