// What the programs open of SDL2, the window host and the speaker's sound
// on this machine's audio device, through the window host's module
// (window_module.h), which is opened the first time either is asked for.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "host/audio/speaker_output.h"
#include "platform/host.h"

namespace pc::sdl {

// Opens the window and audio; nullptr (and a reason in whyNot) when no
// display, or when the module is missing or broken.
std::unique_ptr<pc::Host> Open(std::string& whyNot);

// Opens the speaker on the default audio device, looking for it in the
// background (origin: the moment of real time 0); nullptr and a reason in
// whyNot when the module is missing or broken.
std::unique_ptr<audio::SpeakerOutput> OpenSpeaker(std::chrono::steady_clock::time_point origin, std::string& whyNot);

// Where the module of the running executable is looked for; "" when the
// executable's own place cannot be read.
std::string WindowModulePath();

}  // namespace pc::sdl
