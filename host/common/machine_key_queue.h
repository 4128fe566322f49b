// A host's keys on their way to the machine's keyboard buffer through a
// KeyQueue: what the host's key mapping gives (a KeySink) is queued as typed
// keys, a few milliseconds apart when they arrive together, or, between
// BeginPaste and EndPaste, as a paste that goes in as the program makes room.
// The host hands them over at every wait and wakes up by NextDue(). The
// mouse goes the same way, so that with a session open (a record, a match:
// common::ActiveSession) all of the machine's input passes the session.
#pragma once
#include <cstdint>

#include "host/common/key_queue.h"
#include "host/common/machine_input.h"
#include "platform/host_keys.h"
#include "platform/types.h"

namespace pc::common {

class MachineKeyQueue : public KeySink {
 public:
  void Key(HostKey key, Mods mods) override;
  void Char(Byte cp437) override;
  void Code(Byte ch, Byte scan) override;

  void BeginPaste() { pasting_ = true; }
  // False when the paste ran past the queue's limit (the host may beep).
  bool EndPaste();

  // The mouse: a move to the driver's coordinates, the buttons held.
  // Delivered at once (or, with a session, when the session says); true
  // when it reached the machine.
  bool MouseTo(int x, int y);
  bool MouseButtons(Byte bits);

  // Hands the keys due at machine time `now` to the keyboard buffer; true
  // when any went. With a session open it first lets the session's time
  // move on, and the keys go to the session.
  bool HandOver(Nanos now);
  Nanos NextDue() const;
  bool Empty() const { return queue_.Empty(); }

 private:
  // Through the key table, a typed character, or a code made up on the keypad.
  struct QueuedKey {
    enum class Kind : std::uint8_t { Key, Char, Code } kind;
    HostKey key = HostKey::None;
    Mods mods = ModNone;
    Byte ch = 0, scan = 0;
    bool pasted = false;
  };
  void Add(QueuedKey key);
  static MachineInput InputOf(const QueuedKey& key);

  KeyQueue<QueuedKey> queue_;
  bool pasting_ = false;
  bool pasteWhole_ = true;
};

}  // namespace pc::common
