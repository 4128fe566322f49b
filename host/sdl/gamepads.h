// The window's gamepads, through SDL's game controller API, typing what
// common::PadKeysFor says for the program: two pads at most, the first one
// plugged in player 1, the next player 2, each keeping its player while it
// stays plugged in (a pad plugged in later takes the free one). Only a
// program that takes gamepads opens SDL's game controllers, once its
// window's first frame is out.
//
// SDL reads a pad when it is pumped; the host sleeps on descriptors of the
// pads' own devices and on /dev/input (pads plugged in and out), which
// wake it when a pad has something, and pumps SDL then.
#pragma once
#include <SDL.h>

#include <array>
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "host/audio/sdl_subsystem.h"
#include "host/common/gamepad_keys.h"
#include "platform/host_keys.h"

namespace pc::sdl {

class Gamepads {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Gamepads(KeySink& sink);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Opens SDL's game controllers where `program` takes gamepads; the pads
  // already plugged in arrive as events.
  void Open(std::string_view program);
  bool Opened() const { return subsystem_ != nullptr; }

  // A controller's event (plugged in, out, a button, an axis); false for
  // any other.
  bool Handle(const SDL_Event& event, Clock::time_point now);
  // The repeats of held controls due by `now`.
  void Repeat(Clock::time_point now);
  // When SDL must be pumped next for the pads: a held control's repeat, a
  // look after a pad was plugged in or out (SDL hears of it from udev a
  // little after the device appears), a pad with no device of its own to
  // sleep on (SDL's virtual ones) every 10 ms; max() for never.
  Clock::time_point NextDue(Clock::time_point now) const;

  // The descriptors to sleep on.
  std::vector<int> Descriptors() const;
  // After a sleep: one of them has something (`readable` says which
  // descriptor did); their news is read off, and SDL is to be pumped.
  bool Woken(const std::vector<int>& readable, Clock::time_point now);

 private:
  struct Pad;
  Pad* Find(SDL_JoystickID id);
  void Changed(Pad& pad, Clock::time_point now);

  KeySink& sink_;
  std::string_view program_;
  std::unique_ptr<audio::SdlSubsystem> subsystem_;
  std::array<std::unique_ptr<Pad>, 2> pads_;  // by player
  int plugging_ = -1;  // /dev/input watched for pads plugged in and out
  std::vector<Clock::time_point> looks_;  // pumps wanted after a plug
};

}  // namespace pc::sdl
