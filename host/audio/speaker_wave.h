// The PC speaker's wave for a timer divisor, as the timer's mode 3 makes it:
// a square wave at 1193182 / divisor Hz that starts high, high for the
// larger half of an odd count. What every way of sounding it (the synthesis
// here, the browser's oscillators) draws from.
#pragma once
#include "platform/machine.h"

namespace pc::audio {

struct SpeakerWave {
  unsigned highTicks = 0, lowTicks = 0;  // timer ticks in each half

  double Hz() const { return static_cast<double>(PitHz) / (highTicks + lowTicks); }
  // The share of a period spent high: 1/2, a little more for odd divisors.
  double HighShare() const { return static_cast<double>(highTicks) / (highTicks + lowTicks); }
  // Whether the wave has edges that `sampleRate` can carry: a wave whose low
  // half is shorter than a sample is above the Nyquist frequency, and all
  // that is left of it is its mean level.
  bool HasEdgesAt(int sampleRate) const {
    return lowTicks != 0 && static_cast<double>(lowTicks) * sampleRate / PitHz >= 1.0;
  }
  // The mean level, from -1 (always low) to 1 (always high).
  double MeanLevel() const {
    return static_cast<double>(static_cast<int>(highTicks) - static_cast<int>(lowTicks)) / (highTicks + lowTicks);
  }
};

// The wave of a nonzero divisor.
constexpr SpeakerWave WaveOf(unsigned divisor) { return {(divisor + 1) / 2, divisor / 2}; }

}  // namespace pc::audio
