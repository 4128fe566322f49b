// A match whose other machine sends anything at all once the greeting is
// over, in pieces, at moments the input says: the match never holds more of
// its input than the lockstep allows, never sends without bound, and ends
// (or goes on) without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/session/match_link.h"
#include "host/session/protocol.h"
#include "host/session/transport.h"
#include "tests/session/memory_transport.h"

using namespace pc::session;
using PieceTransport = testing::MemoryTransport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto owned = std::make_unique<PieceTransport>();
  PieceTransport& t = *owned;
  protocol::Decoder d;
  protocol::Hello hello;
  hello.program = "drox";
  d.Feed(protocol::Encode(hello));
  if (!d.Next()) std::abort();
  MatchLink link(std::move(owned), std::move(d), (data[0] & 1) != 0, protocol::Start{10000, 2}, MatchLink::Clock::now());
  pc::Nanos now = 0;
  std::uint64_t taken = 0;
  std::size_t at = 1;
  // Pieces: a byte of machine time to move on (ms), a byte of length, the bytes.
  while (at + 2 <= size && link.Playing()) {
    now += static_cast<pc::Nanos>(data[at]) * pc::NanosPerMilli;
    std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
    t.in.assign(reinterpret_cast<const char*>(data + at + 2), n);
    at += 2 + n;
    if ((data[at - 1 - n] & 3) == 0) link.Schedule(now, pc::common::MachineInput::Typed('x'), false, true);
    link.Pump(now);
    while (taken < now / MatchStep && link.Have(taken + 1)) link.Take(++taken);
    if (taken % link.DigestEvery() == 0) link.Digest(taken, 1);
    if (link.PeerHeld() > Lockstep::MaxHeld) std::abort();
  }
  link.Finish(false, "left");
  // Pings answered, Keys, digests: a few bytes a message, nothing piling up.
  if (t.sent > 64 + 16 * size) std::abort();
  return 0;
}
