// A program of this build on the terminal host under a pseudo-terminal of
// its own, its output read into a terminal emulator (libvterm): what the
// host shows, for comparing with a replay, and keys sent as a terminal
// sends them.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/terminal/vterm_emulator.h"

namespace pc::session::testing {

class PtyProgram {
 public:
  // Starts `path` in `dir` with `env` (NAME=VALUE) added to PCHOST=terminal,
  // TERM=xterm-256color and no sound.
  PtyProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::string>& env);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void Send(const std::string& bytes);
  // Reads the output until `done` holds or `ms` pass; false on time out.
  bool ReadUntil(const std::function<bool()>& done, int ms = 10000);
  void Drain(int ms) { ReadUntil([] { return false; }, ms); }
  bool Shows(const std::string& text) const { return emu_.Text().find(text) != std::string::npos; }
  // The screen's rows as text, trailing blanks taken off.
  std::vector<std::string> Rows() const;

  void Signal(int sig);
  // Waits for the program's end (reading its output meanwhile); its exit
  // status as waitpid gives it, -1 when it did not end in `ms`.
  int Wait(int ms = 10000);
  pid_t Pid() const { return pid_; }
  // What it wrote on its standard error (a file in `dir`), after Wait.
  std::string ErrorOutput() const;

 private:
  pc::terminal::testing::Emulator emu_{25, 80};
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string errPath_;
};

// Reads both programs' output for `ms`, in turns of a few milliseconds: a
// terminal not read holds its host up (its writes block), and a host held
// up sends its steps late.
void DrainBoth(PtyProgram& a, PtyProgram& b, int ms);

// The rows of a dosrun --text snapshot, trailing blanks taken off.
std::vector<std::string> TextRows(const std::string& path);

}  // namespace pc::session::testing
