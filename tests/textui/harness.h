// Helpers shared by the toolkit, picture, editor and viewer tests: running a
// body or a program on the headless host, and reading the emulated screen.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_cells.h"

namespace harness {

using pc::headless::Script;
using test_support::MakeReadOnly;
using test_support::ScratchDir;
using test_support::Bytes;
using test_support::ReadBytes;
using test_support::WriteBytes;

struct Outcome {
  pc::RunResult result;
  std::vector<pc::headless::SpeakerChange> speaker;
  unsigned bells = 0;
  pc::Nanos end = 0;  // virtual time at the end of the run
};

inline Outcome Finish(pc::headless::HeadlessHost& host, pc::RunResult result) {
  return Outcome{std::move(result), host.SpeakerLog(), host.Bells(), host.Now()};
}

inline Outcome RunOnHost(const std::function<void()>& body, Script script = {}, pc::MachineConfig config = {}) {
  pc::headless::HeadlessHost host(std::move(script));
  pc::RunResult result = pc::RunBody(host, body, config);
  return Finish(host, std::move(result));
}

inline Outcome RunProgramOnHost(const pc::ProgramInfo& program, Script script = {},
                                pc::MachineConfig config = {}) {
  pc::headless::HeadlessHost host(std::move(script));
  pc::RunResult result = pc::RunProgram(host, program, config);
  return Finish(host, std::move(result));
}

// A script whose one event lies an hour ahead, so that a body may poll the
// keyboard or the mouse without the run ending for want of input.
inline Script KeepAlive() { return Script{}.Wait(3'600'000).MouseXY(0, 0); }
// Marks the machine busy, so that the next poll is not taken for a busy wait
// (which would move the virtual clock on to the next script event).
inline void NoteWork() { pc::TheMachine().NoteActivity(); }

// The text page (whatever segment the video mode selects), 1-based cells.
inline const unsigned char* Page() { return pc::TheMachine().TextPage(); }
inline unsigned char CharAt(int col, int row) { return test_support::CellChar(Page(), col, row); }
inline unsigned char AttrAt(int col, int row) { return test_support::CellAttr(Page(), col, row); }
inline std::string RowText(int row, int from = 1, int to = 80) { return test_support::RowText(Page(), row, from, to); }
inline Bytes ScreenBytes() { return Bytes(Page(), Page() + pc::TextPageBytes); }
inline int CursorCol() { return pc::TheMachine().Display().cursorCol + 1; }
inline int CursorRow() { return pc::TheMachine().Display().cursorRow + 1; }

// Fills the text page with a pattern in which neighbouring cells differ.
inline void FillPattern(unsigned char* page) {
  for (int i = 0; i < 2000; ++i) {
    page[2 * i] = static_cast<unsigned char>('a' + i % 26);
    page[2 * i + 1] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
  }
}


}  // namespace harness
