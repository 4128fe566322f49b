// The terminal host's hold on its terminal device: raw mode, the bytes that
// give the terminal back, and the signals. Whatever way the process leaves
// (normal end, a terminating signal, a crash signal, suspension), the
// terminal gets its modes and the restore bytes back; the signal handlers
// touch only what is async-signal-safe (flags, write, tcsetattr and bytes
// prepared in advance). One session at a time: the handlers are the
// process's.
#pragma once
#include <termios.h>

#include <string_view>

#include "platform/host.h"

namespace pc::terminal {

class TtySession {
 public:
  // Takes over `fd`, a terminal whose modes are `saved`, and installs the
  // signal handlers.
  TtySession(int fd, const termios& saved);
  // Gives the terminal back, removes the handlers and closes the device.
  ~TtySession();
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  int fd() const { return fd_; }
  // The terminal's modes as found (read again after a suspension).
  const termios& saved() const { return saved_; }

  // Raw input, no output processing; the terminal's signal keys stay (Ctrl+C
  // ends, Ctrl+Z suspends). `restore` is what gives the terminal back.
  void EnterRaw(std::string_view restore);
  // Whether the terminal's suspend key (Ctrl+Z) suspends (the default) or
  // comes in as a key, now and in later raw modes; typed input is kept.
  void SetSuspendKey(bool suspends);
  // Replaces the restore bytes while raw (once the terminal's answers say
  // which of its modes the host changes).
  void SetRestoreBytes(std::string_view restore);
  bool Raw() const { return raw_; }
  // Writes the restore bytes and sets the modes as found; nothing when not raw.
  void Restore();

  // What the signals said since they were last taken.
  int StopSignal() const;  // a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 none
  bool TakeSuspend();      // SIGTSTP
  bool TakeContinued();    // SIGCONT without our own suspension
  bool TakeResized();      // SIGWINCH
  // As if SIGTSTP had come (Ctrl+Z under the kitty keyboard protocol).
  void RequestSuspend();
  // Gives the terminal back and stops the process until SIGCONT; then reads
  // the terminal's modes again (the shell may have changed them). The caller
  // enters raw mode again.
  void Suspend();

  // Sleeps until the terminal has input, a signal arrives, `also` (a
  // descriptor, when not -1) is readable, or `wait` passes (~Nanos{0}: no
  // limit). Returns the terminal's poll events (and `also`'s in `alsoEvents`).
  short WaitForInput(Nanos wait, int also = -1, short* alsoEvents = nullptr);

 private:
  int fd_;
  termios saved_;
  bool raw_ = false;
  bool suspendKey_ = true;
};

}  // namespace pc::terminal
