// The start of a match over a fresh Transport: each side's Hello, checked
// against the other's, and the offering side's Start. Blocking (through
// Transport::Wait), for the native hosts; a page does the same steps as its
// messages come, with Check and the protocol's messages.
#pragma once
#include <optional>
#include <string>

#include "host/session/protocol.h"
#include "host/session/transport.h"

namespace pc::session {

// Why a Hello is not a match for ours, or nothing when it is.
std::optional<protocol::Bye> Check(const protocol::Hello& mine, const protocol::Hello& theirs,
                                   const std::string& code);

// The offering side, on a connection that just came: reads the Hello (at
// most `patience`), answers a good one with its own and a Ping, and, with
// the round trip the Pong took, a Start whose delay fits it; a wrong Hello
// gets a Bye. Accepted when the match can begin; otherwise why not.
struct Greeted {
  bool accepted = false;
  std::string why;  // "a wrong code", "bytes that are not the match protocol", ...
  protocol::Start start;
  Nanos roundTrip = 0;
};
// `d` decodes what comes on `t`: the match goes on with it, and with what
// it holds already.
Greeted Greet(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, const std::string& code, Nanos step,
              Nanos patience);

// The joining side: sends its Hello (with the code), answers the Ping, and
// waits (at most `patience`) for the Start. The Start and the round trip it
// took from the Ping, or nothing with why not.
struct Joined {
  protocol::Start start;
  Nanos roundTrip = 0;
};
std::optional<Joined> Join(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, Nanos patience,
                          std::string& why);

}  // namespace pc::session
