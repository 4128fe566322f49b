// The script read as the run goes against the script read whole: for any
// text cut into pieces (commands, and files read a buffer at a time), the
// same events at the same moments and the same end, or the same error with
// the same line.
//
// Input: one byte of how many pieces (1..4), then the script; the pieces
// are cut at its 0x01 bytes, the odd ones given as files.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/script_stream.h"

namespace {

using pc::headless::Event;

std::string Describe(const Event& e) {
  return std::to_string(static_cast<int>(e.type)) + "@" + std::to_string(e.at) + ":" +
         std::to_string(static_cast<int>(e.key)) + "," + std::to_string(e.mods) + "," + std::to_string(e.ch) + "," +
         std::to_string(e.scan) + "," + std::to_string(e.x) + "," + std::to_string(e.y) + "," +
         std::to_string(e.buttons) + "," + e.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t most = 1 + data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (pieces.size() + 1 < most) {
    std::size_t cut = text.find('\x01', at);
    if (cut == std::string::npos) break;
    pieces.push_back(text.substr(at, cut - at));
    at = cut + 1;
  }
  pieces.push_back(text.substr(at));

  pc::headless::ScriptStream stream;
  std::string whole;
  std::vector<int> files;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    whole += pieces[i] + "\n";
    if (i % 2 == 0) {
      stream.AddText(pieces[i]);
      continue;
    }
    int fd = memfd_create("script", MFD_CLOEXEC);
    if (fd < 0 || write(fd, pieces[i].data(), pieces[i].size()) != static_cast<ssize_t>(pieces[i].size())) abort();
    std::string error;
    if (!stream.AddFile("/proc/self/fd/" + std::to_string(fd), error)) abort();
    files.push_back(fd);
  }
  std::string streamError, wholeError;
  try {
    stream.Check();
  } catch (const pc::headless::ScriptError& e) {
    streamError = e.what();
  }
  pc::headless::Script parsed;
  try {
    parsed = pc::headless::ParseScript(whole);
  } catch (const pc::headless::ScriptError& e) {
    wholeError = e.what();
  }
  if (streamError != wholeError) abort();
  if (streamError.empty()) {
    std::size_t n = 0;
    while (Event* e = stream.Next()) {
      if (n >= parsed.events.size() || Describe(*e) != Describe(parsed.events[n])) abort();
      ++n;
      stream.Pop();
    }
    if (n != parsed.events.size() || stream.EndTime() != parsed.cursor || !stream.RunError().empty()) abort();
  }
  for (int fd : files) close(fd);
  return 0;
}
