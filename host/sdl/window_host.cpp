#include "host/sdl/window_host.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "host/sdl/gamepads.h"
#include "host/sdl/video_environment.h"
#include "host/sdl/wayland_frames.h"
#include "host/sdl/window_manager.h"
#include "host/sdl/window_size.h"
#include "platform/vga_font.h"

namespace pc::sdl {
namespace {

// How often SDL is pumped while a key is held where it makes the repeats
// itself (Wayland): finer than any keyboard's repeat rate.
constexpr auto KeyRepeatLook = std::chrono::milliseconds(10);

bool PlainXrgb(const SDL_Surface* s) {
  return s->format->BytesPerPixel == 4 && s->format->Rmask == 0x00FF0000 && s->format->Gmask == 0x0000FF00 &&
         s->format->Bmask == 0x000000FF;
}

// The black bars beside and above the picture (none when it fills the
// window): the picture itself is drawn whole, so clearing it would only
// write its 6 MB twice.
void FillBars(SDL_Surface* surface, const Rect& picture) {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const SDL_Rect bars[] = {
      {0, 0, surface->w, picture.y},
      {0, picture.y + picture.h, surface->w, surface->h - picture.y - picture.h},
      {0, picture.y, picture.x, picture.h},
      {picture.x + picture.w, picture.y, surface->w - picture.x - picture.w, picture.h},
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
  }
}

}  // namespace

// ---- Options and opening ------------------------------------------------------

WindowOptions WindowOptionsFromEnvironment() {
  WindowOptions options;
  options.speed = common::SpeedFromEnvironment();
  return options;
}

std::unique_ptr<WindowHost> WindowHost::Create(const WindowOptions& options, std::string& whyNot) {
  // The programs wait for keys for long stretches; the screen saver may run.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The host updates only the parts of the window that changed. Where the
  // system has a framebuffer of its own (shared memory on X11) that costs
  // next to nothing; SDL's default on Linux would go through OpenGL, which
  // uploads and draws the whole window for every change.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // SIGINT and SIGTERM wake the host's sleep (EventWait), whichever thread
  // takes them; SDL's handlers would only mark them for its next pump.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::unique_ptr<audio::SdlSubsystem> video;
  {
    VideoEnvironment environment;
    video = std::make_unique<audio::SdlSubsystem>(SDL_INIT_VIDEO);
  }
  if (!video->Ok()) {
    whyNot = "no display: " + video->Error();
    return nullptr;
  }
  auto host = std::make_unique<WindowHost>(OnlyCreate{}, options);
  host->video_ = std::move(video);
  // The window is made where it most likely first appears: as for a text
  // screen (the mode a PC starts in), centred on the desktop. Showing it
  // in another mode sizes and places it again.
  const SDL_Rect first = host->FirstPlace(false, 0);
  // On X11 the host's connection to the server and the first frame's
  // memory are made on a thread of their own while the window and the
  // program start.
  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  ShmFrames::Preparing preparing;
  if (x11) preparing = ShmFrames::Prepare(first.w, first.h);
  host->window_ = SDL_CreateWindow("", first.x, first.y, first.w, first.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (host->window_ == nullptr) {
    whyNot = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;  // the destructor gives the video subsystem back
  }
  SDL_SetWindowMinimumSize(host->window_, 320, 240);
  host->screen_.StartThreads();  // they draw the first frame
  host->events_ = std::make_unique<EventWait>(host->window_);
  // The window's pixels in memory shared with the window system.
  if (x11) {
    host->frames_ = ShmFrames::Open(host->window_, std::move(preparing));
  } else {
    host->frames_ = WaylandFrames::Open(host->window_);
  }
  // Without them SDL's window surface has pixels of its own only where the
  // window system lends it some (X11, the offscreen driver); elsewhere
  // (Wayland) it draws them through OpenGL.
  if (!host->frames_ && std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1", SDL_HINT_DEFAULT);
  }
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
    host->framePeriod_ = NanosPerSecond / static_cast<Nanos>(mode.refresh_rate);
  }
  SDL_StartTextInput();
  return host;
}

WindowHost::WindowHost(OnlyCreate, const WindowOptions& options) : options_(options), clock_(options.speed) {}

WindowHost::~WindowHost() {
  audio_.reset();
  events_.reset();
  frames_.reset();  // before the window it shows in
  if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  video_.reset();  // the last of SDL: shut down
}

Nanos WindowHost::Now() { return clock_.Now(); }

// The window's size and place when it first appears, for the mode the
// program has set by then: the largest whole multiple of the picture that
// fits the desktop comfortably (2x at 1440x1080 for text on a 1920x1200
// desktop), else the largest 4:3 size that does, centred on the desktop
// of `display`.
SDL_Rect WindowHost::FirstPlace(bool graphics, int display) const {
  SDL_Rect usable{0, 0, 1280, 960};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, 1280, 960};
  WindowSize size{options_.width, options_.height};
  if (size.w <= 0 || size.h <= 0) size = FirstWindowSize(usable.w, usable.h, graphics);
  return {usable.x + std::max(0, (usable.w - size.w) / 2), usable.y + std::max(0, (usable.h - size.h) / 2), size.w,
          size.h};
}

// The window appears at the first idle point, in the mode the program has
// set by then.
void WindowHost::ShowWindow() {
  shown_ = true;
  const DisplayView view = TheMachine().Display();
  const SDL_Rect place = FirstPlace(view.graphics, std::max(0, SDL_GetWindowDisplayIndex(window_)));
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != place.w || h != place.h) {
    SDL_SetWindowSize(window_, place.w, place.h);
    SDL_SetWindowPosition(window_, place.x, place.y);
  }
  ShowTitle();
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  Present(view, true);
  firstFrameAt_ = Now();
  // Showing the window brought its events (sized, shown, exposed, focused),
  // all of them from before the frame: they ask for no second one, unless
  // the window's size changed since (a window manager's choice).
  const Rect shownPicture = picture_;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) Handle(event);
  int shownW = 0, shownH = 0;
  SDL_GetWindowSize(window_, &shownW, &shownH);
  if (PictureRect(shownW, shownH) == shownPicture && picture_ == shownPicture) wholeRedraw_ = false;
  OpenAudio();
  pads_.Open(TheMachine().config().programName);
}

// Looking for the sound device takes a while (a tenth of a second, longer
// without one): it goes on on a thread of its own once the first frame is
// out, and the speaker sounds what it was set to by then.
void WindowHost::OpenAudio() {
  if (!options_.audio) return;
  audio_ = audio::SpeakerAudio::OpenInBackground(clock_.Origin());
  if (clock_.speed().Audible()) audio_->SpeakerChanged(clock_.RealElapsed(), TheMachine().SpeakerDivisor());
}

// ---- The idle point -------------------------------------------------------------

// Reached only when the program waits.
void WindowHost::Idle(const IdleRequest& request) {
  auto waiting = clock_.Wait(request);
  if (!shown_) ShowWindow();
  if (request.kind == IdleRequest::Kind::Input) {
    inputArrived_ = false;
    Pump();
    Refresh();
    if (inputArrived_) return;
    if (Now() >= request.until) return;
    WatchSession();
    WaitUntil(std::min(clock_.RealTimeOf(request.until), NextDeadline(TheMachine().Display())));
    Pump();
    Refresh();
    return;
  }
  // Waiting for the clock: sleep to the moment, handling what comes meanwhile.
  // Input that went in ends the wait where it stands (the machine waits on):
  // in a session the clock stops there.
  inputArrived_ = false;
  for (;;) {
    Pump();
    Refresh();
    if (inputArrived_ || clock_.EndWait(request.until) || Now() >= request.until) return;
    WatchSession();
    WaitUntil(std::min(clock_.RealTimeOf(request.until), NextDeadline(TheMachine().Display())));
  }
}

// A match's other machine wakes the host as its own events do; asked at
// each wait, before the session says when it is next due (it rests while
// the host sleeps on it).
void WindowHost::WatchSession() {
  common::MachineSession* session = common::ActiveSession();
  sessionFd_ = session != nullptr ? session->WakeDescriptor() : -1;
}

WindowHost::Clock::time_point WindowHost::NextDeadline(const DisplayView& view) const {
  Clock::time_point next = clock_.RealTimeOf(queued_.NextDue());  // the next key of a burst, the match's next step
  next = std::min(next, pads_.NextDue(Clock::now()));  // a held control's repeat, a pad to look at
  // SDL makes a held key's repeats while it is pumped, where the window
  // system sends none.
  if (keysHeld_ > 0 && events_->PumpRepeatsKeys()) next = std::min(next, Clock::now() + KeyRepeatLook);
  // Nothing to show while the window is hidden or has no pixels yet: its
  // showing or exposing comes as an event, which wakes the host.
  if (!CanPresent()) return next;
  if (Nanos blink = screen_.NextBlink(view, BlinkTime()); blink != NoDeadline) {
    next = std::min(next, clock_.Origin() + std::chrono::nanoseconds(blink));
  }
  if (view.version != screen_.ShownVersion() || wholeRedraw_) {
    next = std::min(next, lastPresent_ + std::chrono::nanoseconds(framePeriod_));
  }
  if (Nanos ends = shell_.NoteEnds(); ends != NoDeadline) {
    next = std::min(next, clock_.Origin() + std::chrono::nanoseconds(ends));
  }
  return next;
}

// Sleeps until `until`, or until the window system, the match's other
// machine or a signal has something: one wake-up for each.
void WindowHost::WaitUntil(Clock::time_point until) {
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  if (Clock::now() >= until) return;
  std::vector<int> also = pads_.Descriptors();
  also.push_back(sessionFd_);
  events_->Sleep(until, also);
  ++wakeUps_;
}

// SDL reads the window system only when it has said something; what SDL
// holds from before (a pump left at a button change) is handled first.
void WindowHost::Pump() {
  const Clock::time_point now = Clock::now();
  bool padsSaid = false;
  if (pads_.Opened()) {
    std::vector<int> readable;
    for (int fd : pads_.Descriptors()) {
      if (events_->Readable(fd)) readable.push_back(fd);
    }
    padsSaid = pads_.Woken(readable, now);
  }
  if (events_->DisplayReady() || padsSaid) SDL_PumpEvents();
  if (events_->StopAsked()) throw StopRun{StopRun::Why::HostClosed, 0, {}};
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (!Handle(event)) break;
  }
  pads_.Repeat(now);
  if (HandOverKeys()) inputArrived_ = true;
}

bool WindowHost::Handle(const SDL_Event& event) {
  if (pads_.Handle(event, Clock::now())) return true;
  switch (event.type) {
    case SDL_QUIT:
      throw StopRun{StopRun::Why::HostClosed, 0, {}};
    case SDL_WINDOWEVENT:
      keys_.Other();
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw StopRun{StopRun::Why::HostClosed, 0, {}};
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The pointer's moves queued behind the resize are places in the
          // new window: on a busy machine they come in the same pump, before
          // the next frame measures the picture again.
          picture_ = PictureRect(event.window.data1, event.window.data2);
          [[fallthrough]];
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          wholeRedraw_ = true;
          noSurface_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          keys_.FocusLost();
          keysHeld_ = 0;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          if (pointerHidden_) {
            SDL_ShowCursor(SDL_ENABLE);
            pointerHidden_ = false;
          }
          break;
        default:
          break;
      }
      return true;
    case SDL_KEYDOWN: {
      if (event.key.repeat == 0) ++keysHeld_;
      shell_.Do(keys_.KeyDown(event.key), clock_.RealElapsed());
      return true;
    }
    case SDL_KEYUP:
      keysHeld_ = std::max(0, keysHeld_ - 1);
      keys_.KeyUp(event.key);
      return true;
    case SDL_TEXTINPUT:
      keys_.Text(event.text.text);
      return true;
    case SDL_MOUSEMOTION:
      keys_.Other();
      inputArrived_ = true;
      MovePointer(event.motion.x, event.motion.y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      keys_.Other();
      Byte bit = 0;
      if (event.button.button == SDL_BUTTON_LEFT) bit = 1;
      if (event.button.button == SDL_BUTTON_RIGHT) bit = 2;
      if (event.button.button == SDL_BUTTON_MIDDLE) bit = 4;
      if (bit == 0) return true;
      MovePointer(event.button.x, event.button.y);
      buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
      queued_.MouseButtons(buttons_);
      inputArrived_ = true;
      // A quick click must be seen held by a program that polls the buttons.
      return false;
    }
    default:
      keys_.Other();
      return true;
  }
}

bool WindowHost::HandOverKeys() { return queued_.HandOver(Now()); }

void WindowHost::MovePointer(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
  MouseDriver& mouse = TheMachine().mouse();
  VirtualPoint p = WindowToVirtual(x, y, picture_, mouse.VirtualWidth(), mouse.VirtualHeight());
  queued_.MouseTo(p.x, p.y);
  UpdatePointerVisibility();
}

// The desktop pointer is hidden over the picture while the driver shows its
// own cursor there.
void WindowHost::UpdatePointerVisibility() {
  bool inside = pointerX_ >= picture_.x && pointerX_ < picture_.x + picture_.w && pointerY_ >= picture_.y &&
                pointerY_ < picture_.y + picture_.h;
  bool hide = shownMouseCursor_ && inside;
  if (hide != pointerHidden_) {
    SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    pointerHidden_ = hide;
  }
}

// Alt+Enter: fullscreen, and back to exactly the window there was. Without
// a window manager nobody grants SDL's fullscreen state, so the window itself
// is made borderless and as large as the display.
void WindowHost::ToggleFullscreen() {
  if (!fullscreen_) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect bounds{};
    if (WindowManagerRuns(window_)) {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    fullscreen_ = true;
  } else {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    fullscreen_ = false;
  }
  wholeRedraw_ = true;
  events_->AfterRoundTrip();
}

// ---- Speaker ---------------------------------------------------------------------

// The speaker and the film follow the shell (which keeps them silent above 8x).
void WindowHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  (void)hz;
  shell_.SpeakerChanged(at, divisor);
}

void WindowHost::SoundFrom(Nanos now, unsigned divisor) {
  if (audio_) audio_->SpeakerChanged(now, divisor);
}

void WindowHost::ShowTitle() { SDL_SetWindowTitle(window_, shell_.Title(TheMachine().config().programName).c_str()); }

// ---- Presenting -------------------------------------------------------------------

void WindowHost::Refresh() {
  shell_.Tick(clock_.RealElapsed());
  const DisplayView view = TheMachine().Display();
  bool changed = wholeRedraw_ || screen_.Stale(view, BlinkTime());
  if (!changed) return;
  if (!CanPresent()) return;
  if (!wholeRedraw_ && Clock::now() - lastPresent_ < std::chrono::nanoseconds(framePeriod_)) return;
  Present(view, wholeRedraw_);
}

bool WindowHost::CanPresent() const {
  return !noSurface_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

void WindowHost::PresentNow(bool whole) {
  if (!shown_) {
    ShowWindow();
    return;
  }
  Present(TheMachine().Display(), whole);
}

void WindowHost::Present(const DisplayView& view, bool whole) {
  if (noticeShown_ && shell_.Note().empty()) {
    // What the notice covered comes back with a whole frame.
    noticeShown_ = false;
    whole = true;
  }
  SDL_Surface* window = nullptr;
  SDL_Surface* target = nullptr;
  // The first frame, drawn into fresh shared memory (all black): where it
  // is mostly black, the server fills the window black and only what is not
  // is drawn and sent (drox's title: a tenth of the screen).
  bool overBlack = false;
  if (frames_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (PictureRect(w, h) != picture_) whole = true;
    target = frames_->Frame(w, h, whole);
    if (target == nullptr && frames_->Busy()) {
      lastPresent_ = Clock::now();  // tried again a display frame later
      return;
    }
    if (target == nullptr) {
      frames_.reset();  // SDL's window surface from now on
      whole = true;
    } else {
      overBlack = presents_ == 0 && frames_->Fresh();
    }
  }
  if (target == nullptr) {
    window = SDL_GetWindowSurface(window_);
    if (window == nullptr) {
      noSurface_ = true;  // tried again when the window changes
      return;
    }
    target = DrawingSurface(window, whole);
    if (target == nullptr) return;
  }
  Rect picture = PictureRect(target->w, target->h);
  bool modeChanged = screen_.SizeOf(view) != screen_.Size();
  if (picture != picture_) whole = true;

  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  std::size_t pitch = static_cast<std::size_t>(target->pitch) / sizeof(std::uint32_t);
  std::uint32_t* origin = static_cast<std::uint32_t*>(target->pixels) + static_cast<std::size_t>(picture.y) * pitch +
                          static_cast<std::size_t>(picture.x);
  // The bars around the picture are black; they change only with the window.
  if (whole && !overBlack) FillBars(target, picture);
  areas_.clear();
  if (overBlack) {
    whole = screen_.DrawOverBlack(view, BlinkTime(), origin, pitch, picture.w, picture.h, areas_);
  } else {
    whole = screen_.Draw(view, BlinkTime(), origin, pitch, picture.w, picture.h, whole, areas_);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  std::vector<SDL_Rect> rects;
  for (const Rect& area : areas_) rects.push_back({picture.x + area.x, picture.y + area.y, area.w, area.h});
  picture_ = picture;
  wholeRedraw_ = false;
  DrawNotice(target, rects);
  if (frames_) {
    if (whole) rects.assign(1, SDL_Rect{0, 0, target->w, target->h});
    if (overBlack && !whole) frames_->Clear();
    frames_->Send(rects);
  } else {
    if (target != window) {
      SDL_BlitSurface(target, nullptr, window, nullptr);
      whole = true;
    }
    if (whole) {
      SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    events_->AfterRoundTrip();  // SDL's own X11 pixels wait for the server
  }
  lastPresent_ = Clock::now();
  ++presents_;
  bool mouseCursor = view.mouseShown;
  if (mouseCursor != shownMouseCursor_ || modeChanged) {
    shownMouseCursor_ = mouseCursor;
    // The driver's coordinates change with the mode: the pointer's place in
    // them is measured again.
    if (modeChanged && pointerX_ >= 0) {
      MovePointer(pointerX_, pointerY_);
    } else {
      UpdatePointerVisibility();
    }
  }
}

// The surface the picture is drawn on: the window's own when its pixels are
// XRGB8888, else a shadow of that format blitted to it (`whole` is set when
// the shadow is new).
SDL_Surface* WindowHost::DrawingSurface(SDL_Surface* window, bool& whole) {
  if (PlainXrgb(window)) return window;
  if (shadow_ == nullptr || shadow_->w != window->w || shadow_->h != window->h) {
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    shadow_ = SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_RGB888);
    whole = true;
  }
  return shadow_;
}

// ---- Screenshots and notices -----------------------------------------------------------

// The picture's size in the window (the VGA's own before the first frame).
void WindowHost::ScreenshotSize(const DisplayView& view, int& width, int& height) {
  width = picture_.w;
  height = picture_.h;
  if (width <= 0 || height <= 0) common::VgaPictureSize(view, width, height);
}


// A one-line notice in the picture's top-left corner, in the 8x8 font.
void WindowHost::DrawNotice(SDL_Surface* surface, std::vector<SDL_Rect>& rects) {
  const std::string& note = shell_.Note();
  noticeShown_ = !note.empty();
  if (!noticeShown_) return;
  int scale = std::max(1, picture_.h / 300);
  int pad = 4 * scale;
  int w = static_cast<int>(note.size()) * 8 * scale + 2 * pad;
  int h = 8 * scale + 2 * pad;
  SDL_Rect box{picture_.x + 8 * scale, picture_.y + 8 * scale, std::min(w, picture_.w), h};
  SDL_FillRect(surface, &box, SDL_MapRGB(surface->format, 0x00, 0x00, 0xAA));
  Uint32 ink = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0x55);
  for (std::size_t i = 0; i < note.size(); ++i) {
    const Glyph8x8& glyph = VgaGlyph8x8(static_cast<Byte>(note[i]));
    for (int gy = 0; gy < 8; ++gy) {
      for (int gx = 0; gx < 8; ++gx) {
        if (!(glyph[static_cast<std::size_t>(gy)] & (0x80 >> gx))) continue;
        SDL_Rect dot{box.x + pad + (static_cast<int>(i) * 8 + gx) * scale, box.y + pad + gy * scale, scale, scale};
        if (dot.x + dot.w > box.x + box.w) continue;
        SDL_FillRect(surface, &dot, ink);
      }
    }
  }
  rects.push_back(box);
}

// The program reads a pipe (or a device) that has nothing yet: the host
// sleeps on it beside the window system and the stop signals, and handles
// its window between, so that closing it, or a signal, ends the run
// meanwhile.
void WindowHost::WaitReadable(int fd) {
  for (;;) {
    Pump();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, 0);
    if (n > 0 || (n < 0 && errno != EINTR)) return;  // a hang-up or an error is the read's to say
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) continue;
    const int also[] = {fd};
    events_->Sleep(Clock::time_point::max(), also);
  }
}

void WindowHost::ProgramEnded() { shell_.ProgramEnded(clock_.RealElapsed()); }

}  // namespace pc::sdl
