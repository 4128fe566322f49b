/*
 * Folds the clock, ticks, video mode, speaker divisor, keyboard buffer size and the active screen
 * memory into one 64-bit hash; both machines must add them in the same order for equal states to
 * give equal digests.
 */
#include "host/session/state_digest.h"

#include "platform/machine.h"

namespace pc::session {
namespace {

// FNV-1a, 64 bits: quick, and a difference anywhere changes it.
struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  void Add(const Byte* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  // Eight bytes, lowest first, so the processor's byte order does not matter.
  void Add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      Byte b = static_cast<Byte>(v >> (8 * i));
      Add(&b, 1);
    }
  }
};

}  // namespace

std::uint64_t StateDigest(Nanos now) {
  Machine& m = TheMachine();
  Fnv f;
  f.Add(now);
  f.Add(m.Ticks());
  f.Add(m.VideoMode());
  f.Add(m.SpeakerDivisor());
  f.Add(m.keyboard().Size());
  if (m.Graphics()) {
    f.Add(m.Framebuffer(), static_cast<std::size_t>(GraphWidth) * GraphHeight);
  } else {
    f.Add(m.TextPage(), static_cast<std::size_t>(TextCols) * TextRows * 2);
  }
  return f.h;
}

}  // namespace pc::session
