/*
 * Builds the mouse-move record and carries out any record on the machine, with one keyboard or
 * mouse driver call for each kind.
 */
#include "host/common/machine_input.h"

#include <algorithm>

#include "platform/machine.h"

namespace pc::common {

MachineInput MachineInput::MouseTo(int x, int y) {
  MachineInput m{Kind::MouseMove};
  // A position off the driver's range stops at the edge: 70000 becomes 65535, where the bare cast
  // would wrap it to 4464.
  m.x = static_cast<std::uint16_t>(std::clamp(x, 0, 0xFFFF));
  m.y = static_cast<std::uint16_t>(std::clamp(y, 0, 0xFFFF));
  return m;
}

void Deliver(const MachineInput& input) {
  Machine& m = TheMachine();
  switch (input.kind) {
    case MachineInput::Kind::Key: m.keyboard().PressKey(input.key, input.mods); break;
    case MachineInput::Kind::Char: m.keyboard().TypeChar(input.ch); break;
    case MachineInput::Kind::Code: m.keyboard().Push(BiosKey{input.ch, input.scan}); break;
    case MachineInput::Kind::MouseMove: m.mouse().MoveTo(input.x, input.y); break;
    case MachineInput::Kind::MouseButtons: m.mouse().SetButtons(input.buttons); break;
  }
}

}  // namespace pc::common
