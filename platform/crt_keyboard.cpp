// Console library: keyboard, speaker and millisecond delay.
#include "platform/crt.h"
#include "platform/crt_internal.h"
#include "platform/machine.h"

namespace pc::console {

// The scan code of an extended key whose 0 the last ReadKey returned lives in
// the machine's keyboard, so hosts see it as a key still to be read.
Byte TakePendingScan() {
  Byte& held = TheMachine().keyboard().heldScan;
  Byte scan = held;
  held = 0;
  return scan;
}

void ResetKeyboard() { TheMachine().keyboard().heldScan = 0; }

}  // namespace pc::console

bool KeyPressed() {
  pc::Machine& m = pc::TheMachine();
  m.PollInput();
  return m.keyboard().heldScan != 0 || m.keyboard().PeekBasic().has_value();
}

char ReadKey() {
  pc::Machine& m = pc::TheMachine();
  if (Byte scan = pc::console::TakePendingScan(); scan != 0) {
    m.NoteActivity();
    return static_cast<char>(scan);
  }
  std::optional<pc::BiosKey> read;
  while (!(read = m.keyboard().PopBasic())) m.PollInput();
  pc::BiosKey key = *read;
  m.NoteActivity();
  // Character 0 marks an extended key; a scan code of 0 (no key behind it)
  // leaves nothing to deliver next.
  if (key.ch == 0) m.keyboard().heldScan = key.scan;
  return static_cast<char>(key.ch);
}

void Sound(Word hz) {
  // The timer divisor for 18 Hz and below does not fit its 16-bit register.
  if (hz <= 18) return;
  pc::TheMachine().SpeakerOn(hz);
}

void NoSound() { pc::TheMachine().SpeakerOff(); }

void Delay(Word ms) {
  pc::Machine& m = pc::TheMachine();
  m.IdleUntil(m.Now() + static_cast<pc::Nanos>(ms) * pc::NanosPerMilli);
}
