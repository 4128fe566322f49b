/*
 * Runs a child process on the slave end of an 80 by 25 pseudo-terminal and keeps the master end,
 * where keys go in and the screen's output comes out. ReadUntil is the one reader of that output:
 * Drain, Wait and DrainBoth go through it, so Rows shows the screen as of the last such call.
 * Standard error goes to a file of its own and stays out of the picture. Once Wait has reaped the
 * child, ended_ keeps Signal and the destructor from using a process id the system may have given
 * away again.
 */
#include "tests/session/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace pc::session::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Takes off carriage returns too, so a text file with CRLF line ends gives the same rows as the
// emulator.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

PtyProgram::PtyProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                       const std::vector<std::string>& env)
    : errPath_(dir + "/stderr-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFF)) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int slave = -1;
  // Without a terminal pid_ stays -1, and Signal and the destructor then leave processes alone.
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so this comes before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    close(master_);
    dup2(slave, 0);
    dup2(slave, 1);
    int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err >= 0 ? err : slave, 2);
    // The slave may itself be one of 0 to 2 if the test started with those closed; closing it
    // would then lose that stream.
    if (slave > 2) close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("PCHOST", "terminal", 1);
    setenv("PCHOST_AUDIO", "off", 1);
    setenv("PCHOST_COLORS", "truecolor", 1);
    // A match's record, kept where PCHOST_RECORD does not say, stays here.
    setenv("TMPDIR", dir.c_str(), 1);
    // Set after the defaults, so a test's own value wins. putenv keeps the pointer, and the
    // strings last until the exec.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the slave open, the master would report no hangup at the child's end.
  close(slave);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProgram::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool PtyProgram::ReadUntil(const std::function<bool()>& done, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    // Waits at most 20 ms at a time, so a `done` that looks at something other than the output,
    // such as a growing file, is asked again even when the program is silent.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 20))) > 0 && (p.revents & POLLIN) != 0) {
      char buf[16384];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return done();
      std::string chunk(buf, static_cast<std::size_t>(n));
      emu_.Feed(chunk);
      // The host asks what the terminal is; a plain one answers.
      if (chunk.find("\x1b[c") != std::string::npos) Send("\x1b[?62;22c");
    } else if ((p.revents & (POLLHUP | POLLERR)) != 0) {
      // Reached only when no output is waiting, so what the program wrote before it ended is read
      // first.
      return done();
    }
  }
  return true;
}

void DrainBoth(PtyProgram& a, PtyProgram& b, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    a.Drain(2);
    b.Drain(2);
  }
}

std::vector<std::string> PtyProgram::Rows() const {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      char32_t g = emu_.Glyph(r, c);
      // A cell never written has no glyph and counts as a blank.
      if (g == 0) g = U' ';
      if (g < 0x80) {
        row += static_cast<char>(g);
      } else if (g < 0x800) {
        row += static_cast<char>(0xC0 | (g >> 6));
        row += static_cast<char>(0x80 | (g & 0x3F));
      } else {
        // Three bytes reach up to U+FFFF: U+2588 becomes E2 96 88.
        row += static_cast<char>(0xE0 | (g >> 12));
        row += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
        row += static_cast<char>(0x80 | (g & 0x3F));
      }
    }
    rows.push_back(TrimRight(row));
  }
  return rows;
}

void PtyProgram::Signal(int sig) {
  if (pid_ > 0 && !ended_) kill(pid_, sig);
}

int PtyProgram::Wait(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      ended_ = true;
      // The last output may still wait in the master after the child is gone.
      Drain(20);
      return st;
    }
    Drain(20);
  }
  // ended_ stays false here, so the destructor still kills the program.
  return -1;
}

std::string PtyProgram::ErrorOutput() const {
  std::ifstream in(errPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> TextRows(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(TrimRight(line));
  // Rows always gives 25 rows, so a shorter file is filled up with empty ones to compare equal.
  rows.resize(25);
  return rows;
}

}  // namespace pc::session::testing
