// The window host's module entry (window_module.h): the table of what the
// program opens through it.
#include "host/sdl/window_module.h"

#include "host/audio/speaker_audio.h"
#include "host/sdl/window_host.h"

namespace pc::sdl {
namespace {

std::unique_ptr<Host> OpenWindow(std::string& whyNot) {
  return WindowHost::Create(WindowOptionsFromEnvironment(), whyNot);
}

std::unique_ptr<audio::SpeakerOutput> OpenSpeaker(std::chrono::steady_clock::time_point origin) {
  return audio::SpeakerAudio::OpenInBackgroundForTone(origin);
}

constexpr WindowModule Table{OpenWindow, OpenSpeaker};

}  // namespace
}  // namespace pc::sdl

extern "C" __attribute__((visibility("default"))) const pc::sdl::WindowModule* pc_window_module_1() {
  return &pc::sdl::Table;
}
