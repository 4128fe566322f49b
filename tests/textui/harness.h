// Helpers shared by the toolkit, picture, editor and viewer tests: running a
// body or a program on the headless host, reading the emulated screen, and a
// scratch directory to run file commands in.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace harness {

using pc::headless::Script;
using Bytes = std::vector<unsigned char>;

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
inline unsigned char CharAt(int col, int row) { return Page()[((row - 1) * 80 + col - 1) * 2]; }
inline unsigned char AttrAt(int col, int row) { return Page()[((row - 1) * 80 + col - 1) * 2 + 1]; }
inline std::string RowText(int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(CharAt(c, row));
  return s;
}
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

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory made current for the lifetime of the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pcedit-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    // Read-only files must be writable again before they can go.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_;
};

inline void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

}  // namespace harness
