/*
 * Turns the host's key calls into queued keys and, at each hand-over, into machine input. Add
 * stamps typed keys and marks pasted ones; HandOver takes what is due from the queue and delivers
 * it to the machine, or passes it to the open session. Mouse input skips the queue, so it can
 * overtake keys still waiting there.
 */
#include "host/common/machine_key_queue.h"

#include <algorithm>

#include "host/common/machine_session.h"
#include "platform/machine.h"

namespace pc::common {

void MachineKeyQueue::Add(QueuedKey key) {
  if (pasting_) {
    key.pasted = true;
    // Paste returns false just once a paste, at the first dropped key, so the flag keeps it until
    // EndPaste reports it.
    if (!queue_.Paste(key)) pasteWhole_ = false;
  } else {
    const MachineSession* session = ActiveSession();
    // Machine time stands still between a session's waits, so its Wall() is what stamps the typed
    // keys.
    queue_.Type(key, session != nullptr ? session->Wall() : TheMachine().Now());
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

MachineInput MachineKeyQueue::InputOf(const QueuedKey& k) {
  switch (k.kind) {
    case QueuedKey::Kind::Key: return MachineInput::KeyPress(k.key, k.mods);
    case QueuedKey::Kind::Char: return MachineInput::Typed(k.ch);
    case QueuedKey::Kind::Code: break;
  }
  return MachineInput::BiosCode(k.ch, k.scan);
}

bool MachineKeyQueue::MouseTo(int x, int y) {
  MachineInput move = MachineInput::MouseTo(x, y);
  if (MachineSession* session = ActiveSession()) return session->Local(move);
  Deliver(move);
  return true;
}

bool MachineKeyQueue::MouseButtons(Byte bits) {
  MachineInput buttons = MachineInput::Buttons(bits);
  if (MachineSession* session = ActiveSession()) return session->Local(buttons);
  Deliver(buttons);
  return true;
}

bool MachineKeyQueue::HandOver(Nanos now) {
  Keyboard& keyboard = TheMachine().keyboard();
  std::size_t room = Keyboard::Capacity - keyboard.Size();
  if (MachineSession* session = ActiveSession()) {
    bool any = session->Advance(NoDeadline);
    // A key handed to the session may reach the machine later, so `any` follows what Local
    // returns, not the queue's own result.
    queue_.HandOver(session->KeysDue(), session->PasteRoom(room),
                    [&](const QueuedKey& k) { any |= session->Local(InputOf(k), k.pasted); });
    return any;
  }
  return queue_.HandOver(now, room, [&](const QueuedKey& k) { Deliver(InputOf(k)); });
}

Nanos MachineKeyQueue::NextDue() const {
  Nanos due = queue_.NextDue();
  if (const MachineSession* session = ActiveSession()) due = std::min(due, session->NextDue());
  return due;
}

}  // namespace pc::common
