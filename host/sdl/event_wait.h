// What the window host sleeps on between the moments it has something to
// do: one poll() of the window system's connection (X11's or Wayland's,
// found through SDL), the descriptors the host adds (a match's socket,
// gamepads) and the signals that end the run. SDL's own event pump reads
// the connection only when this says something came, instead of on every
// wake-up, where it made a dozen calls that found nothing.
//
// SIGINT and SIGTERM are caught here (SDL's own handlers are off, see
// Create's hint in window_host.cpp): a signal taken by any thread still
// wakes the host.
#pragma once
#include <SDL.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace pc::sdl {

class EventWait {
 public:
  using Clock = std::chrono::steady_clock;

  // For the window: its display connection from SDL. Catches SIGINT and
  // SIGTERM until it is gone (one EventWait at a time).
  explicit EventWait(SDL_Window* window);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Whether SDL's pump has anything to read: true after a sleep the window
  // system ended, or when a look without waiting finds something (taken at
  // most once a millisecond: a sleep right after sees the same at once).
  // Always true where the window system is not known (SDL pumps then).
  bool DisplayReady();
  // Sleeps until `until` (Clock::time_point::max(): no end), or until the
  // window system, one of `also` (-1s are skipped) or a stop signal has
  // something. True when one of them has.
  bool Sleep(Clock::time_point until, std::span<const int> also = {});
  // Whether `fd`, one of the last sleep's `also`, had something.
  bool Readable(int fd) const;
  // A call of SDL's waited for the window system's answer (an X round
  // trip), and may have read events off the connection that SDL has not
  // taken yet: the next look reads the connection (one read) rather than
  // trusting that nothing came.
  void AfterRoundTrip() { roundTrip_ = true; }
  // SIGINT or SIGTERM came.
  bool StopAsked() const;
  // SDL repeats held keys itself and only while it is pumped (Wayland's
  // keyboard sends no repeats): the host must wake while a key is held.
  bool PumpRepeatsKeys() const { return kind_ == Kind::Wayland; }

 private:
  enum class Kind : std::uint8_t { Silent, X11, Wayland, Unknown };
  // Before a sleep: false when events are already waiting to be read.
  bool Prepare();
  void Finish(bool readable);

  Kind kind_ = Kind::Silent;
  void* display_ = nullptr;  // Display* or wl_display*
  int fd_ = -1;
  bool ready_ = false;  // the last look or sleep found the display readable
  Clock::time_point lastLook_{};
  bool reading_ = false;  // Wayland: a read is prepared
  bool roundTrip_ = false;
  unsigned long flushedBefore_ = 0;  // X11: the first request not flushed yet
  std::array<pollfd, 12> polled_{};  // the last sleep's
  std::size_t polledCount_ = 0;
};

}  // namespace pc::sdl
