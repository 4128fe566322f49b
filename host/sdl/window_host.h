// The window host itself, for the launcher (through Open in sdl_host.h),
// tests and benchmarks.
//
// The machine clock is the real monotonic clock. At the idle point the host
// pumps SDL's events into the keyboard buffer and the mouse driver, presents
// the screen when it changed (at most once a display frame, and only the
// parts that changed), blinks the cursor and the blinking characters at the
// VGA's rates, and sleeps while the program only waits.
#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/sdl_subsystem.h"
#include "host/audio/speaker_audio.h"
#include "host/common/host_shell.h"
#include "host/common/machine_key_queue.h"
#include "host/common/machine_speed.h"
#include "host/film/host_pictures.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/gamepads.h"
#include "host/sdl/key_input.h"
#include "host/sdl/shm_frames.h"
#include "host/scaling/picture_scaler.h"
#include "host/scaling/screen_picture.h"
#include "platform/machine.h"

namespace pc::sdl {

using scaling::PictureRect;
using scaling::Rect;
using scaling::VirtualPoint;
using scaling::WindowToVirtual;

struct WindowOptions {
  // The machine clock's speed at start; the speed key changes it.
  common::Speed speed = common::NormalSpeed;
  bool audio = true;
  // The window's size when it first appears; 0 picks one from the display.
  int width = 0, height = 0;
};

// The options the environment sets: PCHOST_SPEED (common::SpeedFromEnvironment).
WindowOptions WindowOptionsFromEnvironment();

class WindowHost : public Host, private common::ShellDevices {
  struct OnlyCreate {
    explicit OnlyCreate() = default;
  };

 public:
  // Through Create only (the key type is private).
  WindowHost(OnlyCreate, const WindowOptions& options);
  // nullptr and a reason when SDL finds no display.
  static std::unique_ptr<WindowHost> Create(const WindowOptions& options, std::string& whyNot);
  ~WindowHost() override;

  Nanos Now() override;
  void Idle(const IdleRequest& request) override;
  void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) override;
  void WaitReadable(int fd) override;
  void ProgramEnded() override;

  // For tests and benchmarks.
  SDL_Window* Window() const { return window_; }
  Rect Picture() const { return picture_; }
  // Presents the current screen at once, all of it when `whole`.
  void PresentNow(bool whole);
  std::uint64_t Presents() const { return presents_; }
  // Machine time of the first frame shown.
  Nanos FirstFrameAt() const { return firstFrameAt_; }
  const common::Speed& Speed() const { return clock_.speed(); }
  // How often the host woke from a sleep in a wait.
  std::uint64_t WakeUps() const { return wakeUps_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool HandOverKeys();
  SDL_Rect FirstPlace(bool graphics, int display) const;
  void ShowWindow();
  void OpenAudio();
  void Pump();
  // Handles one event; false when the program should see the state before
  // the next event is handled (a button changed).
  bool Handle(const SDL_Event& event);
  void Refresh();
  void Present(const DisplayView& view, bool whole);
  SDL_Surface* DrawingSurface(SDL_Surface* window, bool& whole);
  void MovePointer(int x, int y);
  void UpdatePointerVisibility();
  void DrawNotice(SDL_Surface* surface, std::vector<SDL_Rect>& rects);
  // What the host shell asks of the window (common::ShellDevices).
  void SoundFrom(Nanos now, unsigned divisor) override;
  void NoteChanged() override { wholeRedraw_ = true; }
  void StatusChanged() override { ShowTitle(); }
  bool HasFullscreen() const override { return true; }
  void ToggleFullscreen() override;
  // A screenshot is of the picture's size in the window.
  void ScreenshotSize(const DisplayView& view, int& width, int& height) override;
  // The next real moment the screen must change by itself (a blink, a frame
  // held back, a notice that ends, the next key of a burst).
  Clock::time_point NextDeadline(const DisplayView& view) const;
  void WaitUntil(Clock::time_point until);
  void WatchSession();
  bool CanPresent() const;
  void ShowTitle();
  // Blink phases follow real time, so that a fast clock does not flicker.
  Nanos BlinkTime() const { return clock_.RealElapsed(); }

  std::unique_ptr<audio::SdlSubsystem> video_;
  std::unique_ptr<EventWait> events_;  // what the host sleeps on
  int sessionFd_ = -1;                 // the match's, for this wait
  int keysHeld_ = 0;
  WindowOptions options_;
  common::MachineClock clock_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<audio::SpeakerAudio> audio_;
  // Keys that arrive together go in a few milliseconds apart.
  common::MachineKeyQueue queued_;
  KeyInput keys_{queued_};
  Gamepads pads_{queued_};  // a program's that takes them (drox)

  bool shown_ = false;
  bool wholeRedraw_ = true;
  bool noSurface_ = false;  // SDL had no pixels for the window
  bool inputArrived_ = false;
  Clock::time_point lastPresent_{};
  Nanos framePeriod_ = NanosPerSecond / 60;

  // What the window shows.
  scaling::ScreenPicture screen_{PixelFormat::Xrgb8888, true};
  std::vector<Rect> areas_;  // the parts of the picture a frame drew
  Rect picture_{};
  SDL_Surface* shadow_ = nullptr;  // when the window's pixels are not XRGB8888
  // The window system's shared memory: X11's (two frames, on a local
  // server) or Wayland's; else SDL's window surface.
  std::unique_ptr<WindowFrames> frames_;
  bool shownMouseCursor_ = false;
  std::uint64_t presents_ = 0;
  Nanos firstFrameAt_ = 0;
  std::uint64_t wakeUps_ = 0;

  // The desktop pointer, in window pixels.
  int pointerX_ = -1, pointerY_ = -1;
  Byte buttons_ = 0;
  bool pointerHidden_ = false;

  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // the window before fullscreen
  bool noticeShown_ = false;  // the shell's note is in the window

  // Ctrl+F5's and Ctrl+F6's pictures, in the current folder; a film still
  // recording goes first, while the window and the machine are there.
  film::HostPictures pictures_;
  // The window's keys and notes.
  common::HostShell shell_{clock_, *this, &pictures_};
};

}  // namespace pc::sdl
