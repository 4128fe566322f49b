/*
 * Carries out the greeting that comes before a match, from both ends. The offering side drives
 * Greeting::Step, either through the blocking Greet or call by call; the joining side runs Join,
 * which blocks until it has an answer. A player's Hello is answered with a Hello and a Ping, the
 * Pong gives the round trip, then the folder goes if the two differ, and the Start comes last. A
 * watcher skips the Ping and ends with a WatchStart. Transport and decoder belong to the caller,
 * and refusals travel as a Bye just before the link is closed.
 */
#include "host/session/greeting.h"

#include <algorithm>

#include "host/session/match_link.h"

namespace pc::session {
namespace {

using Clock = std::chrono::steady_clock;

Nanos Since(Clock::time_point start, Clock::time_point now = Clock::now()) {
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count());
}

constexpr const char* NotOurs = "bytes that are not the match protocol";

// The next message within the patience left; nothing with why not.
std::optional<protocol::Message> NextMessage(Transport& t, protocol::Decoder& d, Clock::time_point start,
                                             Nanos patience, std::string& why) {
  for (;;) {
    // One Feed may have brought several messages, so what the decoder already holds is used up
    // before the transport is asked or the time is looked at.
    if (auto m = d.Next()) return m;
    if (d.Failed()) {
      why = NotOurs;
      return std::nullopt;
    }
    std::string closed;
    if (t.Closed(closed)) {
      // The last bytes may have come together with the closing, such as a Bye that says why, so
      // they are read before the closing counts as the answer.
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
    // Waits in slices of at most 50 ms, so that a closing and the end of the patience are noticed
    // even when no bytes come.
    t.Wait(std::min<Nanos>(patience - waited, 50 * NanosPerMilli));
    d.Feed(t.Receive());
  }
}

// An argument as a line shows it: control characters as '?', a long one cut.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  // A text of 50 characters becomes its first 37 and three dots, 40 in all; one of exactly 40
  // stays whole.
  return out.size() > 40 ? out.substr(0, 37) + "..." : out;
}

std::string ArgumentsOf(const protocol::Hello& h) {
  if (h.args.empty()) return "no arguments";
  std::string out;
  // An empty argument is shown as a pair of quotes, since it would otherwise vanish from the line.
  for (const std::string& a : h.args) out += (out.empty() ? "" : " ") + (a.empty() ? std::string("\"\"") : Shown(a));
  return out;
}

}  // namespace

std::optional<protocol::Bye> Check(const protocol::Hello& mine, const protocol::Hello& theirs, const std::string& code) {
  using W = protocol::Bye::Why;
  // The first mismatch decides the answer: version, then code, then what runs. The text about
  // programs is therefore made only for a caller whose code was right.
  if (theirs.version != mine.version) return protocol::Bye{W::OtherProgram, "another version of the match protocol"};
  if (theirs.code != code) return protocol::Bye{W::WrongCode, {}};
  if (theirs.program != mine.program || theirs.programsVersion != mine.programsVersion || theirs.args != mine.args) {
    // The two sides are swapped because the text is read on the other machine, where "this one"
    // means theirs.
    return protocol::Bye{W::OtherProgram, Difference(theirs, mine)};
  }
  return std::nullopt;
}

// Names the first difference only, from the view of the machine passed as mine. It expects that
// there is one: the last line is reached only when version, program, programs' version and
// arguments all agree.
std::string Difference(const protocol::Hello& mine, const protocol::Hello& theirs) {
  if (theirs.version != mine.version) return "the other machine speaks another version of the match protocol";
  if (theirs.program != mine.program) return "the other machine runs " + Shown(theirs.program) + ", this one " + mine.program;
  if (theirs.programsVersion != mine.programsVersion) {
    return "the other machine runs version " + Shown(theirs.programsVersion) + " of the programs, this one version " +
           mine.programsVersion;
  }
  if (theirs.args != mine.args) {
    return "the other machine runs " + mine.program + " with " + ArgumentsOf(theirs) + ", this one with " +
           ArgumentsOf(mine);
  }
  return "the two machines run the same";
}

Greeting::Greeting(const protocol::Hello& mine, std::string code, Nanos step, Nanos patience, Clock::time_point start,
                   FolderScan scan)
    : mine_(mine), code_(std::move(code)), step_(step), patience_(patience), start_(start), scan_(std::move(scan)) {}

// Returns true so that Step can end with the reason in a single return statement.
bool Greeting::Over(std::string why) {
  done_ = true;
  result_.why = std::move(why);
  return true;
}

bool Greeting::Busy(Transport& t) {
  t.Send(protocol::Encode(protocol::Bye{protocol::Bye::Why::Busy, "the match is under way with another player"}));
  t.Close();
  return Over("told the match is under way with another player");
}

// Does what it can with the bytes that have come and returns at once: false means call again, true
// that the result is final. The place reached is kept between calls: no pinged_ time means the
// Hello is awaited, no ponged_ means the Pong is, and after that only the folder and the Start
// remain.
bool Greeting::Step(Transport& t, protocol::Decoder& d, Clock::time_point now) {
  if (done_) return true;
  d.Feed(t.Receive());
  for (;;) {
    // Nothing more is decoded after the Pong, so messages behind it stay in the decoder for its
    // next user.
    if (ponged_) break;
    std::optional<protocol::Message> m = d.Next();
    if (!m) break;
    if (pinged_ == Clock::time_point{}) {
      const auto* hello = std::get_if<protocol::Hello>(&*m);
      if (hello == nullptr) return Over(NotOurs);
      if (std::optional<protocol::Bye> bye = Check(mine_, *hello, code_)) {
        // The player with the code hears what differs; a stranger, nothing of ours.
        t.Send((bye->why == protocol::Bye::Why::OtherProgram ? protocol::Encode(mine_) : std::string()) +
               protocol::Encode(*bye));
        t.Close();
        result_.wrongCode = bye->why == protocol::Bye::Why::WrongCode;
        return Over(result_.wrongCode ? "a wrong code" : Difference(mine_, *hello));
      }
      // A watcher needs a match under way and a player needs one that is not, so busy_ turns them
      // away in opposite cases.
      if (hello->watch && !busy_) {
        t.Send(protocol::Encode(protocol::Bye{protocol::Bye::Why::Busy, "no match is under way yet to watch"}));
        t.Close();
        return Over("told no match is under way yet to watch");
      }
      if (busy_ && !hello->watch) return Busy(t);
      watcher_ = hello->watch;
      theirSpeed_ = hello->speedMilli;
      if (scan_) {
        // The folder as it is now, for the digest the match starts with.
        std::string why;
        std::shared_ptr<const FolderSnapshot> folder = scan_(why);
        if (!folder) {
          t.Send(protocol::Encode(protocol::Bye{protocol::Bye::Why::Files, why}));
          t.Close();
          return Over("this folder cannot be shared: " + why);
        }
        // Has to be set before mine_ is encoded below, as the other side checks the folder it
        // receives against this digest. With equal digests no sender is made and no files go.
        mine_.folderDigest = folder->Digest();
        if (hello->folderDigest != mine_.folderDigest) sending_ = std::make_unique<FolderSender>(folder);
        result_.folder = std::move(folder);
      }
      // Marks the Hello as taken, so the next message has to be the Pong, and starts the round
      // trip.
      pinged_ = now;
      if (watcher_) {
        // A watcher needs no round trip: the folder, then the record.
        t.Send(protocol::Encode(mine_));
        ponged_ = true;
        break;
      }
      t.Send(protocol::Encode(mine_) + protocol::Encode(protocol::Ping{1, 0}));
      continue;
    }
    if (!std::holds_alternative<protocol::Pong>(*m)) return Over(NotOurs);
    // Looked at again, because another player may have been taken on between this one's Hello and
    // its Pong; the same goes for the time the folder takes.
    if (busy_) return Busy(t);
    ponged_ = true;
    result_.roundTrip = Since(pinged_, now);
  }
  if (ponged_) {
    if (busy_ && !watcher_) return Busy(t);
    // The folder goes first, as the transport takes it; then the Start.
    if (sending_) {
      std::size_t before = t.Unsent();
      // Send may hand over only a part. Step then returns false with ponged_ still set, and the
      // next call comes straight back here to go on.
      bool sent = sending_->Send(t);
      if (t.Unsent() != before) progress_ = now;
      if (!sent) {
        std::string closed;
        if (t.Closed(closed)) return Over(closed);
        if (now >= Deadline()) return Over("the folder did not go in time");
        return false;
      }
      sending_.reset();
    }
    result_.accepted = true;
    if (watcher_) {
      t.Send(protocol::Encode(protocol::WatchStart{}));
      result_.watcher = true;
      done_ = true;
      return true;
    }
    // The speed this side's player asked for, else the other's, else 1x.
    std::uint32_t speed = mine_.speedMilli != 0 ? mine_.speedMilli : theirSpeed_ != 0 ? theirSpeed_ : 1000;
    // Tells whose wish the speed was: 1 this side's, 2 the other's, 0 nobody's. With 0 here and
    // 2000 from the other side, the Start carries 2000 and 2, and DelayFor gets 2.0.
    std::uint32_t by = mine_.speedMilli != 0 ? 1 : theirSpeed_ != 0 ? 2 : 0;
    // The step travels in microseconds: 10,000,000 ns goes as 10,000. Join multiplies it back and
    // refuses anything but MatchStep, so a step that is not a whole number of microseconds would
    // not match.
    result_.start = protocol::Start{static_cast<std::uint32_t>(step_ / 1000),
                                    DelayFor(result_.roundTrip, speed / 1000.0, step_), speed, by};
    t.Send(protocol::Encode(result_.start));
    done_ = true;
    return true;
  }
  // These checks come after the loop, so that messages which arrived whole before bad bytes or a
  // closing are still acted on.
  if (d.Failed()) return Over(NotOurs);
  std::string closed;
  if (t.Closed(closed)) return Over(closed);
  if (now >= Deadline()) return Over("no greeting in time");
  return false;
}

Greeted Greet(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, const std::string& code, Nanos step,
              Nanos patience, Greeting::FolderScan scan) {
  Greeting g(mine, code, step, patience, Clock::now(), std::move(scan));
  while (!g.Step(t, d)) {
    Nanos left = Since(Clock::now(), g.Deadline());
    t.Wait(std::clamp<Nanos>(left, 0, 50 * NanosPerMilli));
  }
  return g.Result();
}

// Returns nothing, with the reason in why, on a refusal, a closed link, a timeout or a message out
// of turn.
std::optional<Joined> Join(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, Nanos patience,
                          std::string& why, const JoinFolder& folder) {
  Clock::time_point start = Clock::now();
  t.Send(protocol::Encode(mine));
  std::optional<protocol::Message> m = NextMessage(t, d, start, patience, why);
  if (!m) {
    if (why == NotOurs) why = "the other side answered with " + why;
    return std::nullopt;
  }
  // theirs is null while no Hello has come. With one, the difference is worked out here from the
  // two Hellos instead of showing the text that was sent.
  auto refused = [&](const protocol::Bye& bye, const protocol::Hello* theirs) {
    using W = protocol::Bye::Why;
    why = bye.why == W::WrongCode                       ? "the other machine says the code is wrong"
          : bye.why == W::OtherProgram && theirs != nullptr ? Difference(mine, *theirs)
          : bye.why == W::OtherProgram                  ? "the other machine runs another program or version"
          : bye.why == W::Busy && !bye.text.empty()     ? bye.text
          : bye.why == W::Busy                          ? "the match is under way with another player"
          : bye.why == W::Files                         ? "the other machine's folder cannot be shared: " + bye.text
                                                        : "the other machine refused the match";
    return std::nullopt;
  };
  if (const auto* bye = std::get_if<protocol::Bye>(&*m)) return refused(*bye, nullptr);
  const auto* hello = std::get_if<protocol::Hello>(&*m);
  if (hello == nullptr) {
    why = "the other side answered with bytes that are not the match protocol";
    return std::nullopt;
  }
  const protocol::Hello theirs = *hello;
  // A digest of 0 from the other side means it offers no folder; files that come all the same are
  // then refused as out of turn.
  const bool sharing = folder.folder != nullptr && theirs.folderDigest != 0;
  if (sharing && !folder.folder->Make(folder.path, why)) return std::nullopt;
  bool filesCame = false;
  Clock::time_point ponged{};
  for (;;) {
    std::optional<protocol::Message> s = NextMessage(t, d, start, patience, why);
    if (!s) return std::nullopt;
    // Patience counts from what came last: a folder may take a while.
    start = Clock::now();
    if (const auto* bye = std::get_if<protocol::Bye>(&*s); bye != nullptr) return refused(*bye, &theirs);
    // Only the first Ping is answered; a second one falls through to the refusal below.
    if (const auto* ping = std::get_if<protocol::Ping>(&*s); ping != nullptr && ponged == Clock::time_point{}) {
      ponged = Clock::now();
      t.Send(protocol::Encode(protocol::Pong{ping->stamp}));
      continue;
    }
    const auto* file = std::get_if<protocol::File>(&*s);
    const auto* bytes = std::get_if<protocol::FileBytes>(&*s);
    // A watcher answers no Ping: the folder and its WatchStart come at once.
    const bool greeted = ponged != Clock::time_point{} || mine.watch;
    if ((file != nullptr || bytes != nullptr) && sharing && greeted) {
      filesCame = true;
      if (file != nullptr ? !folder.folder->Take(*file, why) : !folder.folder->Take(*bytes, why)) return std::nullopt;
      continue;
    }
    const auto* go = std::get_if<protocol::Start>(&*s);
    const bool watching = mine.watch && std::holds_alternative<protocol::WatchStart>(*s);
    // A watcher accepts only a WatchStart. A player accepts only a Start, after the Ping, and with
    // the step this program was built for.
    if (!watching && (go == nullptr || mine.watch || ponged == Clock::time_point{} ||
                      go->stepMicros * Nanos{1000} != MatchStep)) {
      why = "the other side answered with bytes that are not the match protocol";
      return std::nullopt;
    }
    if (sharing) {
      // What came, or this machine's own where the two were the same.
      bool whole = filesCame || theirs.folderDigest != mine.folderDigest || folder.own == nullptr
                       ? folder.folder->Complete(theirs.folderDigest, why)
                       : folder.folder->CopyOf(*folder.own, why);
      if (!whole) return std::nullopt;
    }
    if (watching) return Joined{};
    // The Pong's way there and the Start's way back make one round trip, plus the folder's time
    // when one was shared.
    return Joined{*go, Since(ponged)};
  }
}

}  // namespace pc::session
