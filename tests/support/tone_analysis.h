// Measuring the PC speaker's tones in recorded samples: where each tone
// starts and ends and the period of its square wave, to a fraction of a
// sample.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct MeasuredTone {
  double start = 0;       // sample position of the switch-on (the step's centre)
  double end = 0;         // of the switch-off or of the next tone's start
  double halfPeriod = 0;  // mean distance between edges, in samples
  double Hz(int rate) const { return rate / (2 * halfPeriod); }
  double Length() const { return end - start; }
};

// Tones of a square wave that swings between +level and -level while on and
// rests at 0 while off. A new tone may follow the last one at once (the wave
// restarts in its high half) or after silence.
std::vector<MeasuredTone> MeasureTones(const std::vector<float>& samples, double level);

// A raw file of 16-bit signed native-endian mono samples, as floats -1..1.
std::vector<float> ReadRawS16(const std::string& path);

}  // namespace test_support
