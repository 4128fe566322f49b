// The edge of a match: bytes to and from the other machine, in order, as a
// stream. TCP for the native hosts (tcp_transport.h), a WebRTC data channel
// for the page; the match over it is the same code for every transport.
#pragma once
#include <string>
#include <string_view>

#include "platform/host.h"

namespace pc::session {

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends bytes to the peer, in order. Never blocks: what cannot go yet is
  // kept and goes later (on Receive, Wait or the next Send).
  virtual void Send(std::string_view bytes) = 0;
  // Bytes that came since the last call, in order (a transport may give a
  // flood a piece at a time; the rest comes at the next call); empty when
  // none did.
  virtual std::string Receive() = 0;
  // Bytes sent and not yet gone (what a sender of much waits on).
  virtual std::size_t Unsent() const { return 0; }
  // Waits at most `timeout` of real time for bytes to come or the link to
  // close. A machine that waits for the other's step waits here: a page's
  // transport, whose bytes come on the browser's event loop, sleeps through
  // it (emscripten_sleep, as the web host's idle point does).
  virtual void Wait(Nanos timeout) = 0;
  // True once the link is closed, by either side or by a failure, with why
  // ("the connection was lost", "the peer closed the connection").
  virtual bool Closed(std::string& why) const = 0;
  // Closes the link (after what was sent has gone, as far as it can).
  virtual void Close() = 0;
  // A descriptor that is readable when bytes came or the link closed, for a
  // host to sleep on beside its own input; -1 when there is none (a page's
  // bytes come on the browser's event loop) or the link is closed.
  virtual int Descriptor() const { return -1; }
  // True when bytes coming end the host's own sleep without a descriptor
  // (a page's channel, whose bytes come as the page's events).
  virtual bool WakesHost() const { return false; }
};

}  // namespace pc::session
