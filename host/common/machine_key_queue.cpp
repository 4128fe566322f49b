#include "host/common/machine_key_queue.h"

#include "platform/machine.h"

namespace pc::common {

void MachineKeyQueue::Add(const QueuedKey& key) {
  if (pasting_) {
    if (!queue_.Paste(key)) pasteWhole_ = false;
  } else {
    queue_.Type(key, TheMachine().Now());
  }
}

void MachineKeyQueue::Key(HostKey key, Mods mods) { Add({QueuedKey::Kind::Key, key, mods, 0, 0}); }
void MachineKeyQueue::Char(Byte cp437) { Add({QueuedKey::Kind::Char, HostKey::None, ModNone, cp437, 0}); }
void MachineKeyQueue::Code(Byte ch, Byte scan) { Add({QueuedKey::Kind::Code, HostKey::None, ModNone, ch, scan}); }

bool MachineKeyQueue::EndPaste() {
  pasting_ = false;
  queue_.EndPaste();
  bool whole = pasteWhole_;
  pasteWhole_ = true;
  return whole;
}

bool MachineKeyQueue::HandOver(Nanos now) {
  Keyboard& keyboard = TheMachine().keyboard();
  return queue_.HandOver(now, Keyboard::Capacity - keyboard.Size(), [&](const QueuedKey& k) {
    switch (k.kind) {
      case QueuedKey::Kind::Key: keyboard.PressKey(k.key, k.mods); break;
      case QueuedKey::Kind::Char: keyboard.TypeChar(k.ch); break;
      case QueuedKey::Kind::Code: keyboard.Push(BiosKey{k.ch, k.scan}); break;
    }
  });
}

}  // namespace pc::common
