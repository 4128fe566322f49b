// A match over TCP, IPv4 and IPv6: the Transport on a connected socket, the
// listening side that takes one connection at a time, and the joining
// side's connect. Native only (the browser has no sockets).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/session/transport.h"

namespace pc::session {

class TcpTransport final : public Transport {
 public:
  // Takes the connected socket.
  explicit TcpTransport(int fd);
  ~TcpTransport() override;
  TcpTransport(const TcpTransport&) = delete;
  TcpTransport& operator=(const TcpTransport&) = delete;

  void Send(std::string_view bytes) override;
  std::string Receive() override;
  void Wait(Nanos timeout) override;
  bool Closed(std::string& why) const override;
  void Close() override;
  int Descriptor() const override { return closed_.empty() ? fd_ : -1; }
  std::size_t Unsent() const override { return out_.size(); }

  static constexpr std::size_t MaxUnsent = 1 << 20;
  static constexpr std::size_t MaxReceived = 64 << 10;

 private:
  int fd_;
  std::string out_;
  std::string closed_;
  void Flush();
};

class TcpListener {
 public:
  // Listens on every address of this machine, IPv6 and IPv4, on `port` (0:
  // one the system picks). Nullptr with why when it cannot.
  static std::unique_ptr<TcpListener> Open(std::uint16_t port, std::string& why);
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  std::uint16_t Port() const { return port_; }
  // Readable when a connection waits to be taken.
  int Descriptor() const { return fd_; }
  // The next connection, if one waits, with the address it came from.
  std::unique_ptr<TcpTransport> TryAccept(std::string& from);

 private:
  TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

// Connects to `host` (a name, an IPv4 address or an IPv6 one) at `port`
// within `timeout`. Nullptr with why when it cannot.
std::unique_ptr<TcpTransport> TcpConnect(const std::string& host, const std::string& port, Nanos timeout,
                                         std::string& why);

// This machine's addresses another machine can reach it at (not loopback;
// IPv6 ones in brackets), loopback's when there are none.
std::vector<std::string> ReachableAddresses();

}  // namespace pc::session
