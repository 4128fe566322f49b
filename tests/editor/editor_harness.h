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

// The mouse moved to a text cell, or its buttons set (bit 0 left, 1 right,
// 2 middle).
inline Script& MoveMouse(Script& s, int col, int row) { return s.MouseCell(col, row); }
inline Script& SetButtons(Script& s, unsigned char bits) { return s.Buttons(bits); }

// Repeats a key name `n` times, for Script::Keys.
inline std::string Times(int n, std::string_view name) {
  std::string out;
  for (int i = 0; i < n; ++i) (out += name) += ' ';
  return out;
}

// The editor started and its about box closed; keys after this reach the
// main loop.
inline Script Started() {
  Script s;
  s.Wait(50).Keys("Space").Wait(100);
  return s;
}

// Runs the editor until it ends or waits for input with the script spent.
inline harness::Outcome RunEditor(Script script, pc::MachineConfig config = {}) {
  return harness::RunProgramOnHost(GyfEditProgram, std::move(script), config);
}

}  // namespace editor_harness
