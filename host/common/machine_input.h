// One piece of input as it enters the machine: a key through the key table,
// a typed character, a code made up on the keypad, a mouse move or the
// mouse buttons. What a record holds and what two machines of a match send
// each other; Deliver puts it into the keyboard buffer or the mouse driver.
#pragma once
#include <cstdint>

#include "platform/host_keys.h"
#include "platform/types.h"

namespace pc::common {

struct MachineInput {
  enum class Kind : std::uint8_t { Key = 1, Char, Code, MouseMove, MouseButtons };
  Kind kind = Kind::Key;
  HostKey key = HostKey::None;  // Key
  Mods mods = ModNone;          // Key
  Byte ch = 0, scan = 0;        // Char (ch), Code (both)
  std::uint16_t x = 0, y = 0;   // MouseMove, the driver's coordinates
  Byte buttons = 0;             // MouseButtons: bit 0 left, 1 right, 2 middle
  bool operator==(const MachineInput&) const = default;

  static MachineInput KeyPress(HostKey key, Mods mods) { return {Kind::Key, key, mods}; }
  static MachineInput Typed(Byte ch) { return {Kind::Char, HostKey::None, ModNone, ch}; }
  static MachineInput BiosCode(Byte ch, Byte scan) { return {Kind::Code, HostKey::None, ModNone, ch, scan}; }
  static MachineInput MouseTo(int x, int y);
  static MachineInput Buttons(Byte bits) { return {Kind::MouseButtons, HostKey::None, ModNone, 0, 0, 0, 0, Byte(bits & 7)}; }
};

// Into the machine's keyboard buffer or mouse driver.
void Deliver(const MachineInput& input);

}  // namespace pc::common
