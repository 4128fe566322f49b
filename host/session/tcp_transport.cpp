/*
 * Carries a match's byte stream over non-blocking sockets. Bytes to send queue in out_, and Flush
 * moves them to the kernel from Send, Receive, Wait and Close, so a queue drains only while the
 * owner keeps calling. The first failure is kept in closed_, which from then on stops sending,
 * reading and waiting and is what Closed reports. The listener's TryAccept and TcpConnect both end
 * in a TcpTransport that owns its descriptor.
 */
#include "host/session/tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pc::session {
namespace {

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Takes IPv4 and IPv6 only: whatever is not AF_INET is read as IPv6. An IPv4 caller on the dual
// socket arrives as a mapped IPv6 address, whose last four of sixteen bytes are the IPv4 one, so
// it gets the same text as over a plain IPv4 socket.
std::string AddressText(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    return text;
  }
  const auto* six = reinterpret_cast<const sockaddr_in6*>(a);
  if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) {
    inet_ntop(AF_INET, &six->sin6_addr.s6_addr[12], text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, &six->sin6_addr, text, sizeof text);
  return std::string("[") + text + "]";
}

}  // namespace

// Flush and Receive stop on EAGAIN, so the descriptor must not block; accept4 below does not ask
// for that, and it is set here.
TcpTransport::TcpTransport(int fd) : fd_(fd) {
  NonBlocking(fd_);
  NoDelay(fd_);
}

TcpTransport::~TcpTransport() { Close(); }

void TcpTransport::Flush() {
  while (!out_.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL makes a peer that is gone an error here instead of a SIGPIPE, which by default
    // ends the program.
    ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (closed_.empty()) closed_ = std::string("the connection was lost (") + std::strerror(errno) + ")";
    out_.clear();
    return;
  }
}

void TcpTransport::Send(std::string_view bytes) {
  if (!closed_.empty()) return;
  out_.append(bytes);
  Flush();
  // A match sends a few hundred bytes a second: a peer that has let this
  // much pile up reads nothing, and would have it grow without end.
  if (out_.size() > MaxUnsent) {
    closed_ = "the other machine takes nothing of what this one sends";
    out_.clear();
  }
}

std::string TcpTransport::Receive() {
  std::string got;
  Flush();
  // At most a piece at a time: a flood is read as fast as it is handled.
  while (fd_ >= 0 && closed_.empty() && got.size() < MaxReceived) {
    // The size is tested before each read, so the last may pass the bound: 65,535 bytes held and
    // 4,096 more give 69,631 at most.
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // What was read before the end is still returned, with the link already marked closed, so a
    // caller handles the bytes before it acts on Closed.
    closed_ = n == 0 ? "the connection to the other machine was lost (it closed)"
                     : std::string("the connection to the other machine was lost (") + std::strerror(errno) + ")";
  }
  return got;
}

void TcpTransport::Wait(Nanos timeout) {
  if (fd_ < 0 || !closed_.empty()) return;
  // POLLOUT only while bytes wait: an idle socket is usually writable and would end the wait at
  // once.
  pollfd p{fd_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
  // Rounded up, so that 1.5 ms waits 2 and a short wait does not become a 0 that spins. Cut to a
  // minute, so a longer wait can return early.
  int ms = static_cast<int>(std::min<Nanos>((timeout + NanosPerMilli - 1) / NanosPerMilli, 60'000));
  ::poll(&p, 1, ms);
  if ((p.revents & POLLOUT) != 0) Flush();
}

bool TcpTransport::Closed(std::string& why) const {
  if (closed_.empty() && fd_ >= 0) return false;
  why = closed_.empty() ? "the connection was closed" : closed_;
  return true;
}

void TcpTransport::Close() {
  if (fd_ < 0) return;
  // What is still to go gets a moment to go.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Holds the caller for about 200 ms at worst, in turns of 20 ms; a link that has failed skips
  // it.
  while (!out_.empty() && closed_.empty() && std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 20);
    Flush();
  }
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
  if (closed_.empty()) closed_ = "the connection was closed";
}

std::unique_ptr<TcpListener> TcpListener::Open(std::uint16_t port, std::string& why) {
  // One IPv6 socket that takes IPv4 too; a machine without IPv6 gets IPv4.
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1, zero = 0;
  if (fd >= 0) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    // Any failure to bind, a taken port included, goes on to IPv4, so `why` speaks of that
    // attempt.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      why = std::string("no socket: ") + std::strerror(errno);
      return nullptr;
    }
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      why = "cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
  }
  NonBlocking(fd);
  if (::listen(fd, 16) != 0) {
    why = std::string("cannot listen: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // For port 0 the system has chosen by now; the bound address tells the port, in the layout of
  // the family that was bound.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  std::uint16_t actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                     : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::unique_ptr<TcpListener>(new TcpListener(fd, actual));
}

TcpListener::~TcpListener() { ::close(fd_); }

std::unique_ptr<TcpTransport> TcpListener::TryAccept(std::string& from) {
  for (;;) {
    sockaddr_storage a{};
    socklen_t size = sizeof a;
    int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&a), &size, SOCK_CLOEXEC);
    if (fd >= 0) {
      from = AddressText(reinterpret_cast<sockaddr*>(&a));
      return std::make_unique<TcpTransport>(fd);
    }
    // A connection that gave up while queued is passed over for the next one. Other errors,
    // nothing waiting among them, return null and leave `from` as it was.
    if (errno != EINTR && errno != ECONNABORTED) return nullptr;
  }
}

std::unique_ptr<TcpTransport> TcpConnect(const std::string& host, const std::string& port, Nanos timeout,
                                         std::string& why) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
    why = "cannot find " + host + ": " + gai_strerror(e);
    return nullptr;
  }
  // Stands if no socket could be made for any address. It is set on the way to success too, so the
  // returned pointer, not `why`, tells the outcome.
  why = "cannot reach " + host + " port " + port;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ms = static_cast<int>(timeout / NanosPerMilli);
      int err = 0;
      socklen_t len = sizeof err;
      // Writable means the attempt ended, not that it worked: SO_ERROR holds the outcome, put in
      // errno for the message below.
      if (::poll(&p, 1, ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0) {
        r = err == 0 ? 0 : -1;
        errno = err;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (r == 0) {
      freeaddrinfo(found);
      return std::make_unique<TcpTransport>(fd);
    }
    why = "cannot reach " + host + " port " + port + ": " + std::strerror(errno);
    ::close(fd);
  }
  freeaddrinfo(found);
  return nullptr;
}

std::vector<std::string> ReachableAddresses() {
  std::vector<std::string> out, loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {"127.0.0.1"};
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0) continue;
    if (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6) continue;
    std::string text = AddressText(i->ifa_addr);
    if (i->ifa_addr->sa_family == AF_INET6) {
      // The text ends in a bracket, so the interface's name goes in just before it.
      const auto* six = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      // A link-local address needs its interface to be reached by.
      if (IN6_IS_ADDR_LINKLOCAL(&six->sin6_addr)) text.insert(text.size() - 1, std::string("%") + i->ifa_name);
    }
    ((i->ifa_flags & IFF_LOOPBACK) != 0 ? loopback : out).push_back(text);
  }
  freeifaddrs(list);
  return out.empty() ? loopback : out;
}

}  // namespace pc::session
