// The web host: the emulated PC in a browser page (emscripten), with its
// picture on a canvas, the keyboard, the mouse or touch, and the speaker
// through Web Audio. The page (site/pc-web.js) owns the browser's side: it
// queues input events, draws what the host presents, plays the tones the host
// schedules and keeps the program's files; page_calls.h is the seam.
//
// The text cursor is not drawn into the picture: the page shows it above the
// canvas, told its box, its colour and the VGA's cursor phases, and blinks it
// by itself, so that a program waiting with its cursor blinking leaves the
// picture, and the program, alone.
//
// The machine clock is the page's monotonic clock. The idle point returns to
// the browser (ASYNCIFY) and is resumed by the next input event or at the
// moment the program waits for, whichever comes first: a waiting program
// costs the page nothing but the blinks it shows.
#pragma once
#include <cstdint>
#include <vector>

#include "host/common/host_shell.h"
#include "host/common/machine_key_queue.h"
#include "host/common/machine_speed.h"
#include "host/scaling/screen_picture.h"
#include "host/web/page_layout.h"
#include "host/web/web_keys.h"
#include "platform/machine.h"

namespace pc::web {

struct WebOptions {
  bool nineDot = true;                 // 9-dot text cells (720x400), or 8 (640x400)
  Aspect aspect = Aspect::FourToThree;
  common::Speed speed;                 // the machine clock's speed at start (the speed key steps it)
};

// The options the page's address asks for (see host/web/README.md).
WebOptions WebOptionsFromPage();

class WebHost : public Host, private common::ShellDevices {
 public:
  explicit WebHost(const WebOptions& options);

  Nanos Now() override;
  void Idle(const IdleRequest& request) override;
  void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) override;
  bool FilesChanged() override;

 private:
  // Hands the page's queued events to the machine; true when input reached
  // it. Stops after a button change, so that a program polling the buttons
  // sees a quick click held.
  bool Pump();
  void KeyDown(const std::string& code, const std::string& key, std::uint8_t mods, bool repeat);
  // What the host shell asks of the page (common::ShellDevices): the page
  // shows the speed in force in its header, and no notes.
  void SoundFrom(Nanos now, unsigned divisor) override;
  void StatusChanged() override;
  // The page clock's time of a moment of the machine clock's real clock.
  double PageMs(common::MachineClock::Clock::time_point real) const;
  // Blinks and frames follow the real clock, so that a fast clock does not flicker.
  Nanos BlinkTime() const { return clock_.RealElapsed(); }
  void Refresh();
  void Present(const DisplayView& view);
  const std::uint32_t* Parts();
  void FitPicture(const DisplayView& view);
  void ShowCursor(const DisplayView& view);
  void MovePointer(int x, int y);
  // Tells a page that watches it the text screen a wait for input shows.
  void ReportScreen();
  // The page clock's time of the next thing due besides the program's wait
  // (a blink, a frame, a queued key); infinity for none.
  double NextDeadline(const DisplayView& view) const;

  WebOptions options_;
  common::MachineClock clock_;
  common::HostShell shell_{clock_, *this};  // the speed key
  double originMs_ = 0;  // the page clock at the machine clock's start
  // Keys that arrive together go in a few milliseconds apart; a paste as
  // the program makes room for it.
  common::MachineKeyQueue queued_;
  WebKeys keys_{queued_};

  // The room the page gives the picture, and the canvas it drew it on, in
  // device pixels.
  int roomW_ = 0, roomH_ = 0;
  bool wholeOnly_ = false;  // the page's "Whole pixels only"
  int canvasW_ = 0, canvasH_ = 0;
  PictureSize asked_{};

  scaling::ScreenPicture screen_;
  std::vector<std::uint32_t> scaled_;  // the canvas's pixels
  std::vector<scaling::Rect> areas_;   // the parts of the canvas a frame drew
  std::vector<std::uint32_t> parts_;   // ... and their pixels, for the page
  bool wholeRedraw_ = true;
  bool shownMouseCursor_ = false;
  scaling::Rect cursorShown_{};
  std::uint32_t cursorRgb_ = 0;
  double lastPresentMs_ = -1e9;
  double lastYieldMs_ = 0;  // when the host last gave the browser its turn

  bool watchScreen_ = false;           // the page's "watchScreen"
  std::uint64_t reportedVersion_ = 0;  // of the screen last reported

  int pointerX_ = -1, pointerY_ = -1;
  Byte buttons_ = 0;
};

}  // namespace pc::web
