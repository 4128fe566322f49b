// Scripts for whole-editor runs on the headless host.
#pragma once
#include <string>
#include <string_view>

#include "editor/editor.h"
#include "editor/gyfedit.h"
#include "picture/picture.h"
#include "tests/textui/harness.h"

namespace editor_harness {

using harness::Script;

// Input events that change nothing. The headless host moves its clock on to
// the next event whenever the program polls without having done anything
// since its last poll, so a program that polls the mouse and the keyboard in
// turn can miss a mouse state that the next event replaces. A few no-op
// events after each real one give the program the polls it would have had.
inline Script& Nudge(Script& s, int count = 3) {
  for (int i = 0; i < count; ++i) s.Buttons(s.buttonState);
  return s;
}

// Presses keys by name, each followed by two no-op events: one for the poll
// that finds the key, one for the poll after the first half of an extended
// key, so that its scan code is read before a later snapshot or probe runs.
inline Script& Press(Script& s, std::string_view names) {
  std::size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && names[i] == ' ') ++i;
    std::size_t start = i;
    while (i < names.size() && names[i] != ' ') ++i;
    if (i > start) {
      s.Keys(names.substr(start, i - start));
      Nudge(s, 2);
    }
  }
  return s;
}

// The mouse moved to a text cell, or its buttons set (bit 0 left, 1 right,
// 2 middle).
inline Script& MoveMouse(Script& s, int col, int row) {
  s.MouseCell(col, row);
  return Nudge(s);
}
inline Script& SetButtons(Script& s, unsigned char bits) {
  s.Buttons(bits);
  return Nudge(s);
}

// Repeats a key name `n` times, for Press.
inline std::string Times(int n, std::string_view name) {
  std::string out;
  for (int i = 0; i < n; ++i) (out += name) += ' ';
  return out;
}

// The editor started and its about box closed; keys after this reach the
// main loop. The no-op event after the key is taken by the start-up's one look
// at the keyboard, which would otherwise take the script's next key.
inline Script Started() {
  Script s;
  s.Wait(50).Keys("Space").Buttons(0).Wait(100);
  return s;
}

// Runs the editor to the end of the script. Two no-op events close the
// script, so that the last key is read before the run ends for want of input.
inline harness::Outcome RunEditor(Script script, pc::MachineConfig config = {}) {
  Nudge(script, 2);
  return harness::RunProgramOnHost(GyfEditProgram, std::move(script), config);
}

}  // namespace editor_harness
