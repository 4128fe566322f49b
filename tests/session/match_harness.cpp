/*
 * Starts real hosts as the sides of a match and gives tests the loopback sockets and the slowed
 * link between them. Offer learns the port and code from the host's error output, and Join or
 * Watch pass them to another host through PCHOST_PEER. A Relay can stand between: it accepts one
 * connection, opens its own to the target and runs Pipe once per direction, each on its own thread
 * with its own queue.
 */
#include "tests/session/match_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <random>
#include <regex>

namespace pc::session::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// scratch is declared first in the struct, so it is built before the three paths that are taken
// from it.
MatchDirs::MatchDirs(const std::string& prefix)
    : scratch(false, prefix),
      one((scratch.path() / "one").string()),
      two((scratch.path() / "two").string()),
      three((scratch.path() / "three").string()) {
  for (const std::string& d : {one, two, three}) std::filesystem::create_directory(d);
}

int ConnectLoopback(const std::string& port, const std::string& from) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &source.sin_addr);
  // The source port stays 0, so the kernel picks a free one and only the address is fixed.
  bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  // Without this, small messages could be held back to be sent together, adding delay that the
  // test did not ask for.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

Offered Offer(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
              std::vector<std::string> env) {
  env.push_back("PCHOST_PEER=listen:0");
  Offered o;
  o.program = std::make_unique<PtyProgram>(path, args, dir, env);
  const std::regex line(R"(PCHOST_PEER=\S+:(\d+)/([a-z0-9]+))");
  auto until = Clock::now() + std::chrono::seconds(10);
  // When 10 seconds pass without the line, the result still holds the program but an empty port
  // and code, so a caller can test the code and print the error output.
  while (Clock::now() < until) {
    std::smatch m;
    std::string err = o.program->ErrorOutput();
    if (std::regex_search(err, m, line)) {
      o.port = m[1];
      o.code = m[2];
      break;
    }
    o.program->Drain(20);
  }
  return o;
}

std::unique_ptr<PtyProgram> Join(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                                 const std::string& port, const std::string& code, std::vector<std::string> env,
                                 const std::string& host) {
  env.push_back("PCHOST_PEER=" + host + ":" + port + "/" + code);
  return std::make_unique<PtyProgram>(path, args, dir, env);
}

std::unique_ptr<PtyProgram> Watch(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                                  const std::string& port, const std::string& code, std::vector<std::string> env) {
  env.push_back("PCHOST_PEER=watch:127.0.0.1:" + port + "/" + code);
  return std::make_unique<PtyProgram>(path, args, dir, env);
}

int ReportedMs(const std::string& err, const std::string& what) {
  std::smatch m;
  // The text of what goes into the pattern as it is, so regex characters in it count as such. With
  // "delay", a line "match: delay 40 ms" gives 40.
  if (!std::regex_search(err, m, std::regex("match: .*" + what + " (\\d+) ms"))) return -1;
  return std::stoi(m[1]);
}

int ListenLoopback(std::string& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  socklen_t size = sizeof a;
  // The bind asked for port 0, so the port the kernel chose is known only from here on.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  port = std::to_string(ntohs(a.sin_port));
  return fd;
}

Relay::Relay(const std::string& target, Link link) : target_(target), link_(link) {
  // Listening starts before the thread does, so Port() is valid once the constructor returns and a
  // client may connect before the accept.
  listener_ = ListenLoopback(port_);
  threads_.emplace_back([this] {
    pollfd p{listener_, POLLIN, 0};
    // Waiting in slices of 50 ms lets the thread notice stop_ when nobody ever connects.
    while (!stop_ && poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    int in = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    int out = ConnectLoopback(target_);
    if (in < 0 || out < 0) return;
    int one = 1;
    setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread back([this, in, out] { Pipe(out, in, 2); });
    Pipe(in, out, 1);
    // Both directions use both sockets, so neither is closed until both pipes have ended.
    back.join();
    close(in);
    close(out);
  });
}

Relay::~Relay() {
  stop_ = true;
  // The listener is closed only after the join, since the thread may still be polling it.
  for (std::thread& t : threads_) t.join();
  close(listener_);
}

void Relay::Pipe(int from, int to, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(-link_.jitterMs, link_.jitterMs);
  struct Piece {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Piece> queue;
  Clock::time_point lastDue{};
  int pieces = 0;
  bool open = true;
  while (!stop_ && (open || !queue.empty())) {
    int wait = 20;
    if (!queue.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(queue.front().due - Clock::now()).count();
      // Wakes when the first piece is due, but at least every 20 ms to look at stop_; a piece
      // already late gives 0.
      wait = static_cast<int>(std::clamp<long long>(left, 0, 20));
    }
    pollfd p{from, POLLIN, 0};
    if (open && poll(&p, 1, wait) > 0) {
      char buf[4096];
      ssize_t n = read(from, buf, sizeof buf);
      if (n <= 0) {
        open = false;
      } else {
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(link_.delayMs + jitter(random));
        // With delayMs 40, no jitter, holdEvery 10 and holdMs 200, the tenth piece is due 240 ms
        // after it was read.
        if (link_.holdEvery > 0 && ++pieces % link_.holdEvery == 0) due += std::chrono::milliseconds(link_.holdMs);
        // A piece read 10 ms after that one would be due at 50 ms, but is moved to 240 to stay
        // behind it. This also keeps the queue sorted by due time, so looking at its front is
        // enough.
        due = std::max(due, lastDue);  // a stream keeps its order
        lastDue = due;
        queue.push_back({due, std::string(buf, static_cast<std::size_t>(n))});
      }
    } else if (!open) {
      // At the end of the stream the socket would poll as readable at once, so the rest of the
      // queue is waited out by sleeping.
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    while (!queue.empty() && queue.front().due <= Clock::now()) {
      auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - queue.front().due).count();
      if (late > late_) late_ = static_cast<int>(late);
      if (send(to, queue.front().bytes.data(), queue.front().bytes.size(), MSG_NOSIGNAL) < 0) {
        // Once the receiver is gone the queued pieces have nowhere to go; dropping them and
        // reading no more ends the loop.
        queue.clear();
        open = false;
        break;
      }
      queue.pop_front();
    }
  }
  // Passes on the end of this direction only, as the other thread may still be sending the
  // opposite way over the same socket.
  shutdown(to, SHUT_WR);
}

}  // namespace pc::session::testing
