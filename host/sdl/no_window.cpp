// The window host of a build made without SDL2's development files: there
// is no window to open, and the launcher says why; the speaker is silent.
#include "host/sdl/sdl_host.h"

namespace pc::sdl {

std::unique_ptr<pc::Host> Open(std::string& whyNot) {
  whyNot = "this build has no window: SDL2's development files were not installed when it was built "
           "(scripts/setup window installs them; build again after)";
  return nullptr;
}

// Silent, as the build was made: no note at every first tone.
std::unique_ptr<audio::SpeakerOutput> OpenSpeaker(std::chrono::steady_clock::time_point, std::string& whyNot) {
  whyNot.clear();
  return nullptr;
}

std::string WindowModulePath() { return ""; }

}  // namespace pc::sdl
