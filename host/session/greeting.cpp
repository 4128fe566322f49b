/*
 * Runs the blocking handshake of both sides. The joining side sends its Hello; the offering side
 * checks it and answers with its own Hello and a Ping, times the Pong, and sends a Start with the
 * delay worked out from that time. Both sides read through NextMessage, which takes messages out
 * of the caller's decoder and feeds it from the transport. A failure at any step comes back as a
 * sentence saying why.
 */
#include "host/session/greeting.h"

#include <chrono>

#include "host/session/match_link.h"

namespace pc::session {
namespace {

Greeted TurnedAway(std::string why) {
  Greeted g;
  g.why = std::move(why);
  return g;
}

using Clock = std::chrono::steady_clock;

Nanos Since(Clock::time_point start) {
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// The next message within the patience left; nothing with why not.
std::optional<protocol::Message> NextMessage(Transport& t, protocol::Decoder& d, Clock::time_point start,
                                             Nanos patience, std::string& why) {
  for (;;) {
    // The decoder is asked before the transport, since one feed can bring several messages, such
    // as the Hello and Ping that Greet sends together.
    if (auto m = d.Next()) return m;
    if (d.Failed()) {
      why = "bytes that are not the match protocol";
      return std::nullopt;
    }
    std::string closed;
    if (t.Closed(closed)) {
      // Bytes that came before the close are still read, so a Bye sent just ahead of it is
      // reported instead of the bare closing.
      d.Feed(t.Receive());
      if (auto m = d.Next()) return m;
      why = closed;
      return std::nullopt;
    }
    Nanos waited = Since(start);
    if (waited >= patience) {
      why = "no greeting in time";
      return std::nullopt;
    }
    // Waits in slices of at most 50 ms, so the closing and the time limit are looked at again even
    // when nothing comes.
    t.Wait(std::min<Nanos>(patience - waited, 50 * NanosPerMilli));
    d.Feed(t.Receive());
  }
}

}  // namespace

// The code is compared last: a different program with a wrong code as well is told about the
// program. The text of that Bye names this side's program and version, which Join puts into its
// message.
std::optional<protocol::Bye> Check(const protocol::Hello& mine, const protocol::Hello& theirs, const std::string& code) {
  using W = protocol::Bye::Why;
  if (theirs.version != mine.version) return protocol::Bye{W::OtherProgram, "another version of the match protocol"};
  if (theirs.program != mine.program || theirs.programsVersion != mine.programsVersion || theirs.args != mine.args) {
    return protocol::Bye{W::OtherProgram, mine.program + " version " + mine.programsVersion};
  }
  if (theirs.code != code) return protocol::Bye{W::WrongCode, {}};
  return std::nullopt;
}

Greeted Greet(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, const std::string& code, Nanos step,
              Nanos patience) {
  std::string why;
  // One start serves both waits, so patience bounds the whole greeting and not each message.
  Clock::time_point start = Clock::now();
  std::optional<protocol::Message> m = NextMessage(t, d, start, patience, why);
  if (!m) return TurnedAway(why);
  const auto* hello = std::get_if<protocol::Hello>(&*m);
  if (hello == nullptr) return TurnedAway("bytes that are not the match protocol");
  if (std::optional<protocol::Bye> bye = Check(mine, *hello, code)) {
    t.Send(protocol::Encode(*bye));
    t.Close();
    if (bye->why == protocol::Bye::Why::WrongCode) return TurnedAway("a wrong code");
    return TurnedAway("another program or version (" + hello->program + " version " + hello->programsVersion + ")");
  }
  // Taken before the send, so the round trip includes the sending, the other side's answer and the
  // wait for it.
  Clock::time_point pinged = Clock::now();
  t.Send(protocol::Encode(mine) + protocol::Encode(protocol::Ping{1, 0}));
  std::optional<protocol::Message> pong = NextMessage(t, d, start, patience, why);
  if (!pong || !std::holds_alternative<protocol::Pong>(*pong)) {
    return TurnedAway(pong ? "bytes that are not the match protocol" : why);
  }
  Greeted g;
  g.accepted = true;
  g.roundTrip = Since(pinged);
  // The Start carries the step in microseconds. With a 10 ms step and a 45 ms round trip, half the
  // trip is 22.5 ms, two whole steps, and one more makes a delay of 3.
  g.start = protocol::Start{static_cast<std::uint32_t>(step / 1000), DelayFor(g.roundTrip, step)};
  t.Send(protocol::Encode(g.start));
  return g;
}

std::optional<Joined> Join(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, Nanos patience,
                          std::string& why) {
  Clock::time_point start = Clock::now();
  t.Send(protocol::Encode(mine));
  std::optional<protocol::Message> m = NextMessage(t, d, start, patience, why);
  if (!m) {
    // The same words from NextMessage serve both sides; here they get a subject, while a timeout
    // or a closed link keeps its own text.
    if (why == "bytes that are not the match protocol") why = "the other side answered with " + why;
    return std::nullopt;
  }
  if (const auto* bye = std::get_if<protocol::Bye>(&*m)) {
    using W = protocol::Bye::Why;
    why = bye->why == W::WrongCode      ? "the other machine says the code is wrong"
          : bye->why == W::OtherProgram ? "the other machine runs " + bye->text + ", not the same program and version"
          : bye->why == W::Busy         ? "the other machine has its player already"
                                        : "the other machine refused the match";
    return std::nullopt;
  }
  if (!std::holds_alternative<protocol::Hello>(*m)) {
    why = "the other side answered with bytes that are not the match protocol";
    return std::nullopt;
  }
  // The zero time means no Ping has been answered yet. It makes the order strict: a Start before
  // the Ping is refused, and so is a second Ping.
  Clock::time_point ponged{};
  for (;;) {
    std::optional<protocol::Message> s = NextMessage(t, d, start, patience, why);
    if (!s) return std::nullopt;
    if (const auto* ping = std::get_if<protocol::Ping>(&*s); ping != nullptr && ponged == Clock::time_point{}) {
      ponged = Clock::now();
      t.Send(protocol::Encode(protocol::Pong{ping->stamp}));
      continue;
    }
    const auto* go = std::get_if<protocol::Start>(&*s);
    // Both sides must count the same steps, so the Start's length, turned back into nanoseconds,
    // has to equal MatchStep exactly.
    if (go == nullptr || ponged == Clock::time_point{} || go->stepMicros * Nanos{1000} != MatchStep) {
      why = "the other side answered with bytes that are not the match protocol";
      return std::nullopt;
    }
    // Measured from sending the Pong to reading the Start, which is this side's own view of the
    // round trip.
    return Joined{*go, Since(ponged)};
  }
}

}  // namespace pc::session
