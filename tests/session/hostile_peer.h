// A peer of the test's own that speaks the match protocol over a raw
// socket, for attacking a real host: it greets as either side would, then
// sends whatever the test asks, however a well-behaved machine never would.
#pragma once
#include <sys/types.h>

#include <string>

#include "host/session/protocol.h"

namespace pc::session::testing {

class HostilePeer {
 public:
  // Joins the match a real host offers on loopback `port` with `hello`
  // (the right code in it): sends the Hello, answers the Ping, reads the
  // Start. False when the host did not take it.
  bool JoinAt(const std::string& port, const protocol::Hello& hello);
  // Listens on a free loopback port (Port()); Offer then takes the one
  // real host that joins, answers its Hello with `hello` and a Ping, and
  // after the Pong sends the Start.
  void Listen();
  const std::string& Port() const { return port_; }
  bool Offer(const protocol::Hello& hello);
  ~HostilePeer();

  // Sends the bytes as they are; false once the other side has closed.
  bool Send(const std::string& bytes);
  // What the other side sent within `ms` (the connection stays open).
  std::string Read(int ms);
  // The messages in what came so far (decoded from the greeting on).
  protocol::Decoder& Decoder() { return decoder_; }

 private:
  int fd_ = -1, listener_ = -1;
  std::string port_;
  protocol::Decoder decoder_;
  bool Next(protocol::Message& m, int ms);
};

// Far-future Keys, as the flood: `messages` Keys of `inputs`
// typed keys each, each closing steps far beyond the last.
std::string FarFutureKeys(int messages, int inputs);

// The peak resident memory of process `pid` (VmHWM), in KB; -1 when gone.
long PeakMemoryKb(pid_t pid);

}  // namespace pc::session::testing
