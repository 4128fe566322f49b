// The speaker of a build made without SDL2's development files: no audio
// device, so every change is silent and the output reports NoDevice.
#include "host/audio/speaker_audio.h"

namespace pc::audio {

class SdlSubsystem {};

SpeakerAudio::SpeakerAudio(OnlyOpen, Clock::time_point origin) : origin_(origin) {
  whyNot_ = "this build has no sound: SDL2's development files were not installed when it was built";
  state_ = State::NoDevice;
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::OpenInBackground(Clock::time_point origin) {
  return std::make_unique<SpeakerAudio>(OnlyOpen{}, origin);
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::Open(Clock::time_point, std::string& whyNot) {
  whyNot = "this build has no sound: SDL2's development files were not installed when it was built";
  return nullptr;
}

SpeakerAudio::~SpeakerAudio() = default;

void SpeakerAudio::SpeakerChanged(Nanos, unsigned) {}

Nanos SpeakerAudio::Latency() const { return 0; }

}  // namespace pc::audio
