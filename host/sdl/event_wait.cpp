/*
 * Sleeps until a deadline, window-system input, a caller's descriptor or a stop signal, and tells
 * which came. Sleep has Prepare send pending requests and look for queued events, waits in ppoll,
 * then hands the outcome to Finish, which completes a prepared Wayland read. DisplayReady,
 * Readable and StopAsked report what was found; DisplayReady also looks at the connection itself
 * when no sleep has done so lately. The signal pipe and flag are globals set up by the constructor
 * and released by the destructor, so only one object may exist at a time.
 */
#include "host/sdl/event_wait.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pc::sdl {
namespace {

// Where no descriptor of the window system is known, SDL is pumped at
// least this often.
constexpr auto BlindWait = std::chrono::milliseconds(50);
constexpr auto LookEvery = std::chrono::milliseconds(1);

// The stop signals' pipe: the handler writes a byte, the sleep wakes on it.
int g_stopRead = -1, g_stopWrite = -1;
volatile sig_atomic_t g_stopped = 0;
struct sigaction g_oldInt {}, g_oldTerm {};

void OnStop(int) {
  // write may change errno under the code the signal interrupted. The pipe is non-blocking, so a
  // full one cannot hang the handler, and the flag is already set.
  int saved = errno;
  g_stopped = 1;
  if (g_stopWrite >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_stopWrite, &byte, 1);
  }
  errno = saved;
}

void CatchStopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_stopRead = fds[0];
    g_stopWrite = fds[1];
  }
  g_stopped = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &g_oldInt);
  ::sigaction(SIGTERM, &sa, &g_oldTerm);
}

void ReleaseStopSignals() {
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  // Closed only after the old handlers are back, so a later signal does not make OnStop write to a
  // closed descriptor.
  for (int* fd : {&g_stopRead, &g_stopWrite}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// A deadline already past gives zero, as ppoll rejects negative times; 1.5 s becomes {1,
// 500000000}.
timespec Timeout(EventWait::Clock::duration left) {
  auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

EventWait::EventWait(SDL_Window* window) {
  CatchStopSignals();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) {
    // SDL's offscreen and dummy drivers: no events come from outside.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool silent = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    kind_ = silent ? Kind::Silent : Kind::Unknown;
    return;
  }
  if (info.subsystem == SDL_SYSWM_X11) {
    kind_ = Kind::X11;
    display_ = info.info.x11.display;
    fd_ = ConnectionNumber(info.info.x11.display);
  } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
    kind_ = Kind::Wayland;
    display_ = info.info.wl.display;
    fd_ = wl_display_get_fd(info.info.wl.display);
  } else {
    kind_ = Kind::Unknown;
  }
}

EventWait::~EventWait() {
  if (reading_) wl_display_cancel_read(static_cast<wl_display*>(display_));
  ReleaseStopSignals();
}

bool EventWait::StopAsked() const { return g_stopped != 0; }

// Tells of the last Sleep only. Errors and hang-ups count as readable too, so that the owner of
// the descriptor gets to see them.
bool EventWait::Readable(int fd) const {
  for (std::size_t i = 0; i < polledCount_; ++i) {
    if (polled_[i].fd == fd && polled_[i].revents != 0) return true;
  }
  return false;
}

// X11: what SDL asked for goes out, and events Xlib has already read are
// SDL's to take. Wayland: a read is prepared, unless events are queued.
bool EventWait::Prepare() {
  if (kind_ == Kind::X11) {
    auto* display = static_cast<Display*>(display_);
    if (roundTrip_) {
      roundTrip_ = false;
      bool none = XPending(display) == 0;  // flushes, and reads what the connection holds
      flushedBefore_ = XNextRequest(display);
      return none;
    }
    // Xlib's flush also reads the connection: only when there is something
    // to send.
    if (XNextRequest(display) != flushedBefore_) {
      XFlush(display);
      flushedBefore_ = XNextRequest(display);
    }
    return XEventsQueued(display, QueuedAlready) == 0;
  }
  if (kind_ == Kind::Wayland) {
    auto* display = static_cast<wl_display*>(display_);
    // A prepared read must be ended by exactly one read or cancel, so one still open is kept and
    // not prepared again.
    if (!reading_) {
      if (wl_display_prepare_read(display) != 0) return false;
      reading_ = true;
    }
    wl_display_flush(display);
  }
  return true;
}

// Wayland: what came is read into SDL's queue, where its pump dispatches it.
void EventWait::Finish(bool readable) {
  ready_ = readable;
  lastLook_ = Clock::now();
  if (kind_ != Kind::Wayland || !reading_) return;
  auto* display = static_cast<wl_display*>(display_);
  reading_ = false;
  if (readable) {
    wl_display_read_events(display);
  } else {
    wl_display_cancel_read(display);
  }
}

bool EventWait::DisplayReady() {
  if (kind_ == Kind::Silent || kind_ == Kind::Unknown) return true;
  // A sleep's finding is reported once, then cleared.
  if (ready_) {
    ready_ = false;
    return true;
  }
  if (Clock::now() - lastLook_ < LookEvery) return false;
  if (kind_ == Kind::X11 && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0) return true;
  if (kind_ == Kind::Wayland && !Prepare()) return true;
  pollfd p{fd_, POLLIN, 0};
  bool readable = ::poll(&p, 1, 0) > 0 && p.revents != 0;
  Finish(readable);
  // Finish has just stored the result that is returned here; left set, it would be reported a
  // second time.
  ready_ = false;
  return readable;
}

bool EventWait::Sleep(Clock::time_point until, std::span<const int> also) {
  polledCount_ = 0;
  if (g_stopped) return true;
  if (kind_ == Kind::X11 || kind_ == Kind::Wayland) {
    // Events already queued in the client library do not make the descriptor readable, so ppoll
    // could sleep past them.
    if (!Prepare()) {
      ready_ = true;
      return true;
    }
  }
  if (kind_ == Kind::Unknown) until = std::min(until, Clock::now() + BlindWait);
  std::array<pollfd, 12>& fds = polled_;
  nfds_t n = 0;
  // The display goes first, since its result is read from fds[0] below.
  if (fd_ >= 0) fds[n++] = {fd_, POLLIN, 0};
  // A signal landing after the g_stopped check above still ends the wait, through the byte in this
  // pipe.
  if (g_stopRead >= 0) fds[n++] = {g_stopRead, POLLIN, 0};
  for (int fd : also) {
    if (fd >= 0 && n < fds.size()) fds[n++] = {fd, POLLIN, 0};
  }
  polledCount_ = n;
  int got = 0;
  if (until == Clock::time_point::max()) {
    got = ::ppoll(fds.data(), n, nullptr, nullptr);
  } else {
    timespec ts = Timeout(until - Clock::now());
    got = ::ppoll(fds.data(), n, &ts, nullptr);
  }
  // After a timeout or failure Readable answers false for all descriptors.
  if (got <= 0) polledCount_ = 0;
  bool displayReadable = fd_ >= 0 && got > 0 && fds[0].revents != 0;
  Finish(displayReadable);
  if (got < 0) return errno == EINTR;
  return got > 0;
}

}  // namespace pc::sdl
