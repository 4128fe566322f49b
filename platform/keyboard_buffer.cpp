/*
 * Holds typed keys in a ring, head_ marking the oldest and count_ how many follow, and lets the
 * basic read discard at the head what it cannot return.
 */
#include "platform/machine.h"

namespace pc {

bool Keyboard::Push(BiosKey key) {
  if (count_ == Capacity) {
    ++dropped_;
    if (TheMachine().Running()) TheMachine().Bell();
    return false;
  }
  // With head_ 13 and count_ 4 the new key goes to slot 2.
  keys_[(head_ + count_) % Capacity] = key;
  ++count_;
  return true;
}

bool Keyboard::PressKey(HostKey key, Mods mods) {
  std::optional<BiosKey> code = BiosKeyFor(key, mods);
  if (!code) return false;
  return Push(*code);
}

bool Keyboard::TypeChar(Byte cp437) { return Push(BiosKeyForChar(cp437)); }

std::optional<BiosKey> Keyboard::Pop() {
  if (count_ == 0) return std::nullopt;
  BiosKey key = keys_[head_];
  head_ = (head_ + 1) % Capacity;
  --count_;
  return key;
}

std::optional<BiosKey> Keyboard::PeekBasic() {
  // Codes the basic read drops leave the buffer for good, even on a peek; the key returned stays.
  for (; count_ != 0; Pop()) {
    if (std::optional<BiosKey> key = BasicReadOf(keys_[head_])) return key;
  }
  return std::nullopt;
}

std::optional<BiosKey> Keyboard::PopBasic() {
  std::optional<BiosKey> key = PeekBasic();
  if (key) Pop();
  return key;
}

}  // namespace pc
