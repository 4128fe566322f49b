/*
 * Puts a terminal into raw mode and puts it back on every way out, including from signal handlers.
 * The handlers mostly set a flag and write a byte to a pipe, which ends the poll in WaitForInput;
 * the caller then collects the flags through the Take methods. EnterRaw fills the global restore
 * state that both Restore and the crash path use. That state and the saved handlers exist once per
 * process, so only one session may live at a time.
 */
#include "host/terminal/tty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>

namespace pc::terminal {
namespace {

// ---- What signal handlers may touch ---------------------------------------------
//
// Only async-signal-safe things: flags, write(2), tcsetattr(3) and the bytes
// of the restore sequence prepared in advance.

struct RestoreState {
  // Nonzero only while there is something to undo; the other fields count only then.
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  char seq[1024] = {};
  std::size_t len = 0;
};
RestoreState g_restore;

volatile std::sig_atomic_t g_stopSignal = 0;  // a terminating signal arrived
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_resized = 0;
// A signal may land on another thread (the audio device's): the handler also
// writes a byte here, which the idle wait watches.
int g_wakeRead = -1, g_wakeWrite = -1;

// The pipe is non-blocking, so a full one drops the byte without harm: it is readable already.
void Wake() {
  if (g_wakeWrite >= 0) {
    char b = 0;
    (void)!::write(g_wakeWrite, &b, 1);
  }
}

// Runs in handlers as well as in normal code. Clearing active first keeps a signal that arrives
// midway from starting the restore again.
void RestoreFromAnywhere() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  std::size_t done = 0;
  while (done < g_restore.len) {
    ssize_t n = ::write(g_restore.fd, g_restore.seq + done, g_restore.len - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The terminal's output queue is full: wait up to 200 ms for room, then give up on the bytes
      // but still reset the modes, so that a stalled terminal cannot hang the exit.
      pollfd p{g_restore.fd, POLLOUT, 0};
      if (::poll(&p, 1, 200) <= 0) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.saved);
}

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_oldStop[4];
struct sigaction g_oldCrash[5];
struct sigaction g_oldTstp, g_oldCont, g_oldWinch;

void OnStopSignal(int sig) {
  if (g_stopSignal != 0) {
    // The program did not reach its idle point since the first one: leave now.
    RestoreFromAnywhere();
    // The signal is blocked while its handler runs, so the raised one takes its default action on
    // return.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_stopSignal = sig;
  // The interrupted code may be about to read errno, which the write in Wake can change.
  int saved = errno;
  Wake();
  errno = saved;
}

void OnCrashSignal(int sig) {
  int saved = errno;
  RestoreFromAnywhere();
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
    if (CrashSignals[i] == sig) ::sigaction(sig, &g_oldCrash[i], nullptr);
  }
  errno = saved;
  std::raise(sig);  // delivered to the previous handler (or the default) once this one returns
}

void OnTstp(int) {
  g_suspend = 1;
  int saved = errno;
  Wake();
  errno = saved;
}
void OnCont(int) {
  g_continued = 1;
  int saved = errno;
  Wake();
  errno = saved;
}
void OnWinch(int) {
  g_resized = 1;
  int saved = errno;
  Wake();
  errno = saved;
}

void InstallHandlers() {
  // The pipe is made once and kept for later sessions; RemoveHandlers leaves it open.
  if (g_wakeRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_wakeRead = fds[0];
      g_wakeWrite = fds[1];
    }
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal wakes the idle wait
  sa.sa_handler = OnStopSignal;
  for (std::size_t i = 0; i < std::size(StopSignals); ++i) ::sigaction(StopSignals[i], &sa, &g_oldStop[i]);
  sa.sa_handler = OnCrashSignal;
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) ::sigaction(CrashSignals[i], &sa, &g_oldCrash[i]);
  sa.sa_handler = OnTstp;
  ::sigaction(SIGTSTP, &sa, &g_oldTstp);
  sa.sa_handler = OnCont;
  ::sigaction(SIGCONT, &sa, &g_oldCont);
  sa.sa_handler = OnWinch;
  ::sigaction(SIGWINCH, &sa, &g_oldWinch);
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(StopSignals); ++i) ::sigaction(StopSignals[i], &g_oldStop[i], nullptr);
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) ::sigaction(CrashSignals[i], &g_oldCrash[i], nullptr);
  ::sigaction(SIGTSTP, &g_oldTstp, nullptr);
  ::sigaction(SIGCONT, &g_oldCont, nullptr);
  ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
}

bool Take(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

TtySession::TtySession(int fd, const termios& saved) : fd_(fd), saved_(saved) { InstallHandlers(); }

// The terminal is restored while the handlers are still installed and the descriptor is still
// open.
TtySession::~TtySession() {
  Restore();
  RemoveHandlers();
  ::close(fd_);
}

void TtySession::EnterRaw(std::string_view restore) {
  termios raw = saved_;
  // Signals stay with the terminal's keys: Ctrl+C ends, Ctrl+Z suspends.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK | PARMRK);
  // Without output processing a newline no longer returns the carriage, so output has to send its
  // own.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!suspendKey_) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  ::tcsetattr(fd_, TCSAFLUSH, &raw);
  raw_ = true;
  g_restore.fd = fd_;
  g_restore.saved = saved_;
  SetRestoreBytes(restore);
  // Set last, so a handler that sees it finds the descriptor, modes and bytes complete.
  g_restore.active = 1;
}

// Before raw mode the choice is only remembered, and EnterRaw applies it. In raw mode just this
// one key changes, at once and without discarding typed input.
void TtySession::SetSuspendKey(bool suspends) {
  if (suspends == suspendKey_) return;
  suspendKey_ = suspends;
  termios now{};
  if (!raw_ || ::tcgetattr(fd_, &now) != 0) return;
  now.c_cc[VSUSP] = suspends ? saved_.c_cc[VSUSP] : _POSIX_VDISABLE;
  ::tcsetattr(fd_, TCSANOW, &now);
}

void TtySession::SetRestoreBytes(std::string_view restore) {
  std::size_t n = std::min(restore.size(), sizeof g_restore.seq);
  std::memcpy(g_restore.seq, restore.data(), n);
  g_restore.len = n;
}

void TtySession::Restore() {
  if (!raw_) return;
  raw_ = false;
  RestoreFromAnywhere();
}

int TtySession::StopSignal() const { return g_stopSignal; }
bool TtySession::TakeSuspend() { return Take(g_suspend); }
bool TtySession::TakeContinued() { return Take(g_continued); }
bool TtySession::TakeResized() { return Take(g_resized); }
void TtySession::RequestSuspend() { g_suspend = 1; }

// Returns after SIGCONT with the terminal still in its restored modes; EnterRaw must be called
// again to go on.
void TtySession::Suspend() {
  Restore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // Were SIGTSTP blocked, the raise would stay pending and the process would run on.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  // OnCont has run for this resume, which the caller learns from the return itself.
  g_continued = 0;
  tcgetattr(fd_, &saved_);  // the shell may have changed the modes meanwhile
}

// Returns the terminal's poll events, 0 after a timeout or a signal. A wait of all one bits means
// no time limit.
short TtySession::WaitForInput(Nanos wait, int also, short* alsoEvents) {
  pollfd p[3] = {{fd_, POLLIN, 0}, {g_wakeRead, POLLIN, 0}, {also, POLLIN, 0}};
  nfds_t count = g_wakeRead >= 0 ? 2 : 1;
  pollfd* alsoPoll = nullptr;
  if (also >= 0) {
    // Without the wake pipe this takes slot 1 instead of 2, hence the pointer and the g_wakeRead
    // test below.
    p[count] = {also, POLLIN, 0};
    alsoPoll = &p[count];
    ++count;
  }
  if (wait == ~Nanos{0}) {
    ::ppoll(p, count, nullptr, nullptr);
  } else {
    timespec ts{static_cast<time_t>(wait / NanosPerSecond), static_cast<long>(wait % NanosPerSecond)};
    ::ppoll(p, count, &ts, nullptr);
  }
  if (g_wakeRead >= 0 && (p[1].revents & POLLIN)) {
    char drain[64];
    while (::read(g_wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (alsoEvents != nullptr) *alsoEvents = alsoPoll != nullptr ? alsoPoll->revents : 0;
  return p[0].revents;
}

}  // namespace pc::terminal
