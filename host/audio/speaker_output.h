// The speaker's sound as a host on the real clock hands it over, whatever
// plays it: what the terminal host holds once its first tone has opened the
// audio device (SpeakerAudio, speaker_audio.h, which lives in the window
// host's module: host/sdl/window_module.h).
#pragma once
#include "platform/host.h"

namespace pc::audio {

class SpeakerOutput {
 public:
  virtual ~SpeakerOutput() = default;

  // The speaker changed at `at` (nanoseconds since the output's origin);
  // `divisor` 0 is off.
  virtual void SpeakerChanged(Nanos at, unsigned divisor) = 0;
  // The device plays; or the looking for one is over and none was found
  // (the output then stays silent). Neither while it is looked for.
  virtual bool Playing() const = 0;
  virtual bool NoDevice() const = 0;
};

}  // namespace pc::audio
