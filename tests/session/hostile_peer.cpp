/*
 * Plays one side of a match by hand over a blocking TCP socket, so a test decides which bytes a
 * real host receives. JoinAt connects out, while Listen followed by Offer accepts a connection;
 * either way the socket ends up in fd_, where Send and Read then use it. Whatever arrives goes
 * through one decoder, so bytes that come in behind a greeting message wait there for the next
 * call.
 */
#include "tests/session/hostile_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/session/match_harness.h"

namespace pc::session::testing {

HostilePeer::~HostilePeer() {
  if (fd_ >= 0) close(fd_);
  if (listener_ >= 0) close(listener_);
}

bool HostilePeer::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed connection
    // an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string HostilePeer::Read(int ms) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    // The time left is worked out anew on each pass, so a steady trickle cannot stretch the wait.
    // Testing it first also keeps a negative timeout, which means forever, out of poll.
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  decoder_.Feed(got);
  return got;
}

bool HostilePeer::Next(protocol::Message& m, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // One read can bring several messages, so those already buffered are handed out before the
    // deadline or the socket is looked at.
    if (auto got = decoder_.Next()) {
      m = *got;
      return true;
    }
    if (decoder_.Failed() || std::chrono::steady_clock::now() >= until) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

bool HostilePeer::JoinAt(const std::string& port, const protocol::Hello& hello) {
  fd_ = ConnectLoopback(port);
  if (fd_ < 0 || !Send(protocol::Encode(hello))) return false;
  protocol::Message m;
  if (!Next(m, 10000) || !std::holds_alternative<protocol::Hello>(m)) return false;
  if (!Next(m, 10000) || !std::holds_alternative<protocol::Ping>(m)) return false;
  if (!Send(protocol::Encode(protocol::Pong{std::get<protocol::Ping>(m).stamp}))) return false;
  // The offering side's folder may come first.
  while (Next(m, 10000)) {
    if (std::holds_alternative<protocol::Start>(m)) return true;
    if (!std::holds_alternative<protocol::File>(m) && !std::holds_alternative<protocol::FileBytes>(m)) return false;
  }
  return false;
}

void HostilePeer::Listen() { listener_ = ListenLoopback(port_); }

bool HostilePeer::Offer(const protocol::Hello& hello) {
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return false;
  fd_ = accept(listener_, nullptr, nullptr);
  protocol::Message m;
  if (fd_ < 0 || !Next(m, 10000) || !std::holds_alternative<protocol::Hello>(m)) return false;
  if (!Send(protocol::Encode(hello) + protocol::Encode(protocol::Ping{1, 0}))) return false;
  if (!Next(m, 10000) || !std::holds_alternative<protocol::Pong>(m)) return false;
  return Send(protocol::Encode(protocol::Start{10000, 2}));
}

// The first message starts above step 1,000,000 and each next one follows on without a gap. With 3
// inputs, the first has through 1,000,003, at 1,000,002 and keys at steps 1,000,001 to 1,000,003;
// the second starts at 1,000,004.
std::string FarFutureKeys(int messages, int inputs) {
  std::string out;
  std::uint64_t through = 1'000'000;
  for (int i = 0; i < messages; ++i) {
    protocol::Keys k;
    k.through = through += static_cast<std::uint64_t>(inputs);
    k.at = k.through - 1;
    for (int j = 0; j < inputs; ++j) {
      k.inputs.push_back({k.through - static_cast<std::uint64_t>(inputs) + 1 + static_cast<std::uint64_t>(j),
                          common::MachineInput::Typed('a')});
    }
    out += protocol::Encode(k);
  }
  return out;
}

long PeakMemoryKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // stol skips the blanks after the label and stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace pc::session::testing
