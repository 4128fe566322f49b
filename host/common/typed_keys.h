// What the hosts whose keyboards report keys and their text apart (the
// window and the web host) share in turning them into the PC's keys: which
// keys are the typewriter's, whose text stands for them when no Ctrl or Alt
// is held, and Alt with keypad digits.
#pragma once
#include <optional>

#include "platform/host_keys.h"
#include "platform/types.h"

namespace pc::common {

// The letters, digits, space and punctuation of the US typewriter block.
constexpr bool IsTypewriterKey(HostKey key) {
  return (key >= HostKey::A && key <= HostKey::Z) || (key >= HostKey::Digit0 && key <= HostKey::Digit9) ||
         key == HostKey::Space || (key >= HostKey::Minus && key <= HostKey::Slash);
}

// Keypad digits typed while Alt is held enter the CP437 code of their number
// when Alt is released, as on a PC: the BIOS keeps the number in a byte, and
// 0 enters nothing.
class AltCode {
 public:
  // A keypad digit with Alt held (a held key's repeats add nothing).
  void Digit(int digit, bool repeat) {
    if (!repeat) value_ = (value_ * 10 + static_cast<unsigned>(digit)) & 0xFF;
    typing_ = true;
  }
  // Alt was released: the code to enter, if digits were typed and it is not 0.
  std::optional<Byte> Released() {
    const bool typed = typing_;
    const unsigned value = value_;
    Reset();
    if (!typed || value == 0) return std::nullopt;
    return static_cast<Byte>(value);
  }
  // Another key, or the keyboard went elsewhere: the code is void.
  void Reset() {
    typing_ = false;
    value_ = 0;
  }

 private:
  bool typing_ = false;
  unsigned value_ = 0;
};

}  // namespace pc::common
