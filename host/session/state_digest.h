// A digest of what a machine shows and sounds at a moment: the screen's
// memory (text page or framebuffer) and mode, the speaker, the keyboard
// buffer and the clock. Two machines of a match compare it to be sure they
// run the same.
#pragma once
#include <cstdint>

#include "platform/host.h"

namespace pc::session {

std::uint64_t StateDigest(Nanos now);

}  // namespace pc::session
