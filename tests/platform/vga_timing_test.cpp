// The VGA's blink phases, which every host draws from: the text cursor
// changes every 8 frames of the 70 Hz text mode, blinking characters every 16.
#include "platform/vga_timing.h"

#include <gtest/gtest.h>

namespace {

TEST(VgaTiming, CursorAndCharacterBlinkFollowTheFrameCount) {
  const double frameNanos = 1e9 * static_cast<double>(pc::DotsPerFrame) / static_cast<double>(pc::DotsPerSecond);
  struct Case {
    bool (*on)(pc::Nanos);
    pc::Nanos (*next)(pc::Nanos);
    int frames;
  } cases[] = {{pc::CursorOnAt, pc::NextCursorChange, 8}, {pc::BlinkOnAt, pc::NextBlinkChange, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    pc::Nanos first = c.next(0);
    EXPECT_NEAR(static_cast<double>(first), c.frames * frameNanos, 1.0);  // 114 ms, 228 ms
    EXPECT_TRUE(c.on(0));
    EXPECT_TRUE(c.on(first - 1));
    EXPECT_FALSE(c.on(first));
    pc::Nanos second = c.next(first);
    EXPECT_NEAR(static_cast<double>(second), 2 * c.frames * frameNanos, 1.0);
    EXPECT_FALSE(c.on(second - 1));
    EXPECT_TRUE(c.on(second));
    EXPECT_EQ(c.next(first - 1), first);
  }
}

}  // namespace
