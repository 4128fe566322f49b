// The start of a match over a fresh Transport: each side's Hello, checked
// against the other's, and the offering side's Start. The offering side's
// part is a Greeting that goes a step at a time as messages come, so that
// one listening host greets several callers at once and a silent one holds
// nobody up; Greet and Join are the blocking forms (through
// Transport::Wait), for a page's one channel and the joining side.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/session/protocol.h"
#include "host/session/shared_folder.h"
#include "host/session/transport.h"

namespace pc::session {

// Why a Hello is not a match for ours, or nothing when it is: another
// version of the protocol, a wrong code, and only then (to the one who has
// the code) another program, version of the programs or arguments.
std::optional<protocol::Bye> Check(const protocol::Hello& mine, const protocol::Hello& theirs,
                                   const std::string& code);
// What differs between two Hellos of the same code, said from `mine`'s
// side: "the other machine runs gyfview with B.GYF, this one with A.GYF".
std::string Difference(const protocol::Hello& mine, const protocol::Hello& theirs);

// What the offering side's greeting came to.
struct Greeted {
  bool accepted = false;
  bool watcher = false;  // accepted to watch the match under way (WatchStart sent)
  std::string why;  // "a wrong code", "bytes that are not the match protocol", ...
  bool wrongCode = false;
  protocol::Start start;
  Nanos roundTrip = 0;
  // The folder as the match started with it (watchers get it too).
  std::shared_ptr<const FolderSnapshot> folder;
};

// The offering side's greeting of one caller: reads the Hello, answers a
// good one with its own and a Ping, and, with the round trip the Pong
// took, a Start whose delay fits it. A Hello that is not a match gets a Bye
// (for another program, after this side's Hello, so that the player with
// the code hears what differs). A caller that has not greeted within
// `patience` is given up on.
class Greeting {
 public:
  using Clock = std::chrono::steady_clock;
  // The folder this side shares, read when a player with the code greets
  // (so that its digest is the folder's as the match starts): nullptr with
  // why when it cannot be shared.
  using FolderScan = std::function<std::shared_ptr<const FolderSnapshot>(std::string& why)>;
  Greeting(const protocol::Hello& mine, std::string code, Nanos step, Nanos patience,
           Clock::time_point start = Clock::now(), FolderScan scan = nullptr);
  // Takes what came on `t` (decoded by `d`, which the match goes on with)
  // and answers it; true once the greeting is over, accepted or not.
  bool Step(Transport& t, protocol::Decoder& d, Clock::time_point now = Clock::now());
  const Greeted& Result() const { return result_; }
  // Its folder is on its way: the greeting wants a step as soon as the
  // transport has room again.
  bool Sending() const { return sending_ != nullptr; }
  // The match is under way with another player: a player's good Hello
  // from here on hears so; a watcher's is let in (before, a watcher hears
  // that there is nothing to watch yet).
  void AnswerBusy() { busy_ = true; }
  // The real moment it gives up, unless it is over before (while the
  // folder goes, a while after each piece that went).
  Clock::time_point Deadline() const { return std::max(start_, progress_) + std::chrono::nanoseconds(patience_); }

 private:
  protocol::Hello mine_;
  std::string code_;
  Nanos step_, patience_;
  Clock::time_point start_, pinged_{}, progress_{};
  FolderScan scan_;
  std::unique_ptr<FolderSender> sending_;
  bool ponged_ = false;
  bool watcher_ = false;
  bool done_ = false;
  bool busy_ = false;
  std::uint32_t theirSpeed_ = 0;
  Greeted result_;
  bool Over(std::string why);
  bool Busy(Transport& t);
};

// The offering side on one connection, blocking: Greeting's steps until
// it is over.
Greeted Greet(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, const std::string& code, Nanos step,
              Nanos patience, Greeting::FolderScan scan = nullptr);

// The joining side: sends its Hello (with the code), answers the Ping, and
// waits (at most `patience`) for the Start. The Start and the round trip it
// took from the Ping, or nothing with why not. A watcher (`mine.watch`)
// waits for the WatchStart instead; the match's record follows it.
struct Joined {
  protocol::Start start;
  Nanos roundTrip = 0;
};
// With `folder`, the joining side takes the offering side's folder into
// it: the files that come, or a copy of `own` (this machine's folder, whose
// digest `mine` says) where the two were the same already.
struct JoinFolder {
  MatchFolder* folder = nullptr;
  std::string path;  // where to make it
  const FolderSnapshot* own = nullptr;
};
std::optional<Joined> Join(Transport& t, protocol::Decoder& d, const protocol::Hello& mine, Nanos patience,
                          std::string& why, const JoinFolder& folder = {});

}  // namespace pc::session
