// The watchers of a match, on the side that offered it: each gets the
// match's record from its start, as the record file holds it, read from the
// file as the watcher takes it, and how far the match has gone once it has
// all of the record so far. A watcher sends nothing into the match: what it
// says is read only to learn that it left, one that reads slowly only falls
// behind, and one that sends much or breaks the protocol is let go. The
// players wait for none of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/session/door.h"
#include "platform/host.h"

namespace pc::session {

class Watchers {
 public:
  // The most watching at once; more are let go as they come.
  static constexpr std::size_t MaxWatchers = 16;

  // `record`: the file the match's record is written to.
  explicit Watchers(std::string record);
  ~Watchers();
  Watchers(const Watchers&) = delete;
  Watchers& operator=(const Watchers&) = delete;

  void Add(WatcherLink watcher);
  // The match has passed machine time `through` at speed `speedMilli`:
  // everything before it is in the record file.
  void Through(Nanos through, std::uint32_t speedMilli);
  // Sends each watcher what it takes; lets go of those gone. True when the
  // count changed.
  bool Pump();
  std::size_t Count() const { return list_.size(); }
  // The match is over: each hears so once it has the record.
  void End(const std::string& why);

 private:
  struct Watcher {
    WatcherLink link;
    std::uint64_t sent = 0;       // bytes of the record sent
    std::uint64_t heard = 0;      // bytes it sent (a watcher says next to nothing)
    Nanos through = 0;            // the last Through it was sent
    bool anyThrough = false;
  };
  std::string path_;
  int fd_ = -1;
  std::vector<Watcher> list_;
  Nanos through_ = 0;
  std::uint32_t speed_ = 1000;
  std::string ended_;
  bool Feed(Watcher& w);
};

}  // namespace pc::session
