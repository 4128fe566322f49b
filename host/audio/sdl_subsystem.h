// One SDL subsystem held for as long as the object lives, for the hosts that
// use SDL (the window's video, the speaker's audio). SDL counts what is
// initialised; when the last holder lets go, SDL is shut down (SDL_Quit),
// which gives back what SDL keeps for the whole process (its hints, its
// D-Bus connection), so a host ends with nothing of SDL's left behind.
#pragma once
#include <SDL.h>

#include <string>

namespace pc::audio {

class SdlSubsystem {
 public:
  // Initialises `flags`; Ok() says whether that worked, Error() why not.
  explicit SdlSubsystem(Uint32 flags) {
    if (SDL_InitSubSystem(flags) == 0) {
      flags_ = flags;
    } else {
      error_ = SDL_GetError();
    }
  }
  // Even when the initialisation failed: the hints set before it are SDL's
  // until it is shut down.
  ~SdlSubsystem() {
    if (flags_ != 0) SDL_QuitSubSystem(flags_);
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

  bool Ok() const { return flags_ != 0; }
  const std::string& Error() const { return error_; }

 private:
  Uint32 flags_ = 0;
  std::string error_;
};

}  // namespace pc::audio
