// Two real hosts in one match over loopback: the side that offers (its
// address and code read from what it prints), the side that joins, and a
// relay of the test's own that slows the link as a long one would.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/session/pty_program.h"
#include "tests/support/scratch_dir.h"

namespace pc::session::testing {

// A scratch folder with a folder for each machine of a match: one, two,
// and three for a watcher, removed with all in them at the end.
struct MatchDirs {
  test_support::ScratchDir scratch;
  std::string one, two, three;
  explicit MatchDirs(const std::string& prefix = "pcmatch");
};

struct Offered {
  std::unique_ptr<PtyProgram> program;
  std::string port, code;
};

// Starts `path` offering a match (PCHOST_PEER=listen:0) and waits until it
// says where.
Offered Offer(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
              std::vector<std::string> env = {});
// Starts `path` joining the match at loopback port `port` with `code`
// (`host`: 127.0.0.1, or [::1] for IPv6).
std::unique_ptr<PtyProgram> Join(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                                 const std::string& port, const std::string& code, std::vector<std::string> env = {},
                                 const std::string& host = "127.0.0.1");

// Starts `path` watching the match at loopback port `port` with `code`.
std::unique_ptr<PtyProgram> Watch(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                                  const std::string& port, const std::string& code, std::vector<std::string> env = {});

// A TCP connection to loopback port `port` (no delay), -1 when refused;
// from the loopback address `from` (127.0.0.1, or another of 127/8 for a
// caller at another address).
int ConnectLoopback(const std::string& port, const std::string& from = "127.0.0.1");
// A socket listening on a free loopback port, which `port` gets.
int ListenLoopback(std::string& port);

// A figure (ms) of the report a side gave at its end ("delay", "round
// trip", "longest wait for the other machine"), -1 when it gave none.
int ReportedMs(const std::string& errorOutput, const std::string& what);

// A TCP relay on a loopback port to `target`: each piece of either
// direction arrives `delayMs` later, give or take `jitterMs`, in order, and
// every `holdEvery`-th piece is held back `holdMs` more (as a lost segment's
// resend would be), the pieces after it waiting behind it.
class Relay {
 public:
  struct Link {
    int delayMs = 0, jitterMs = 0;
    int holdEvery = 0, holdMs = 0;
  };
  Relay(const std::string& target, Link link);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  const std::string& Port() const { return port_; }
  // The longest a piece came out later than the link promised (the relay's
  // own lateness on a busy machine), ms.
  int Late() const { return late_.load(); }

 private:
  std::string target_;
  Link link_;
  int listener_ = -1;
  std::string port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> late_{0};
  std::vector<std::thread> threads_;
  void Pipe(int from, int to, unsigned seed);
};

}  // namespace pc::session::testing
