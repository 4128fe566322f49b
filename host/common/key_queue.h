// Keys on their way from a host to the keyboard buffer, handed over as a
// keyboard would send them.
//
// - Typed keys that arrive together (one read of a terminal, a key macro, a
//   terminal without bracketed paste) go in one after another, KeyInterval of
//   machine time apart: a program that reads the keyboard gets them all, and
//   one busy in a Delay loses what overflows the 15-key buffer, as on a PC.
// - Pasted keys go in as the program makes room for them, so a paste longer
//   than the buffer arrives whole; up to PasteLimit keys a paste, and the rest
//   is dropped (Paste says so once a paste, for the host to ring the bell).
// - Whatever comes after a paste waits behind it.
//
// The host calls HandOver at every wait with the machine time, and wakes up
// by NextDue() when the next key is due.
#pragma once
#include <algorithm>
#include <cstddef>
#include <deque>

#include "platform/host.h"

namespace pc::common {

template <typename Key>
class KeyQueue {
 public:
  static constexpr Nanos KeyInterval = 5 * NanosPerMilli;
  static constexpr std::size_t PasteLimit = 65536;

  // A typed key, arrived at machine time `now`.
  void Type(const Key& key, Nanos now) {
    Nanos due = std::max(now, lastTyped_ == 0 ? now : lastTyped_ + KeyInterval);
    lastTyped_ = due;
    keys_.push_back({key, false, due});
  }

  // A key of the paste in progress. False for the first key past the limit
  // of this paste (it and the rest are dropped).
  bool Paste(const Key& key) {
    if (pasted_ >= PasteLimit) {
      return pasted_++ != PasteLimit;
    }
    ++pasted_;
    keys_.push_back({key, true, 0});
    return true;
  }
  // The paste is over: the next one has the whole limit again.
  void EndPaste() { pasted_ = 0; }

  // Hands `deliver` the keys due at machine time `now`: pasted keys while
  // the buffer has `room`, typed keys at their moments. A typed key goes in
  // at its moment whether or not there is room (a full buffer loses it, as
  // on a PC); further keys that fell due while the host itself was late
  // (descheduled, busy drawing) go in only while there is room, the rest at
  // the next hand-over, so that a program reading the keyboard loses none
  // to the host's lateness. True when any went.
  template <typename Deliver>
  bool HandOver(Nanos now, std::size_t room, Deliver&& deliver) {
    bool any = false;
    while (!keys_.empty()) {
      Entry& e = keys_.front();
      if (!GoesNow(e, now, room, any)) break;
      if (room > 0) --room;
      deliver(e.key);
      keys_.pop_front();
      any = true;
    }
    return any;
  }

  // When the next typed key is due; NoDeadline when none is, or when the
  // front waits for the program to make room.
  Nanos NextDue() const {
    if (keys_.empty() || keys_.front().pasted) return NoDeadline;
    return keys_.front().due;
  }
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }

 private:
  struct Entry {
    Key key;
    bool pasted;
    Nanos due;
  };
  // Whether `e`, the front key, goes in at this hand-over (`anyBefore`: a
  // key already went in it).
  static bool GoesNow(const Entry& e, Nanos now, std::size_t room, bool anyBefore) {
    if (e.pasted) return room > 0;
    if (e.due > now) return false;
    // The first due key goes in even to a full buffer (which loses it, as a
    // PC's does); the others that fell due while the host was late only
    // while there is room.
    return !anyBefore || room > 0;
  }
  std::deque<Entry> keys_;
  Nanos lastTyped_ = 0;
  std::size_t pasted_ = 0;
};

}  // namespace pc::common
