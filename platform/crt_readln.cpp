// Console library: line input with the console's editing keys.
//
// The line lives in a 128-byte buffer: at most 126 characters and the CR LF
// that Enter adds. Keys that would make the line longer are ignored. The
// previous line (for Ctrl+D and Ctrl+F) is the whole line the last ReadLn of
// this run took, before it was cut to its caller's length. The standard input
// stream, where it is the console, reads its lines here too, with the keys
// that end the file and the program besides.
#include <csignal>
#include <string>

#include "platform/crt.h"
#include "platform/crt_internal.h"
#include "platform/machine.h"
#include "platform/run.h"

namespace pc::console {
namespace {

constexpr std::size_t BufferBytes = 128;
constexpr std::size_t MaxLine = BufferBytes - 2;  // room for CR LF

std::string previousLine;

BiosKey NextKey() {
  Machine& m = TheMachine();
  std::optional<BiosKey> key;
  while (!(key = m.keyboard().PopBasic())) m.PollInput();
  m.NoteActivity();
  return *key;
}

// Takes back the last character: the cursor steps back over it and its cell
// is blanked in TextAttr.
void EraseOne(std::string& line) {
  if (line.empty()) return;
  line.pop_back();
  Output("\b \b");
}

// Brings back the character of the previous line at the end of this one.
bool RecallOne(std::string& line) {
  if (line.size() >= previousLine.size() || line.size() >= MaxLine) return false;
  char ch = previousLine[line.size()];
  line.push_back(ch);
  Output(std::string_view(&ch, 1));
  return true;
}

// The editing keys both kinds of line share; false for a key they leave to
// the caller (Enter, and what else the caller makes of a control key).
bool Edit(std::string& typed, BiosKey key) {
  switch (key.ch) {
    case 0:  // extended key: character and scan code dropped together
      return true;
    case 8:   // Backspace
    case 19:  // Ctrl+S
      EraseOne(typed);
      return true;
    case 27:  // Esc
    case 1:   // Ctrl+A
      while (!typed.empty()) EraseOne(typed);
      return true;
    case 4:  // Ctrl+D
      RecallOne(typed);
      return true;
    case 6:  // Ctrl+F
      while (RecallOne(typed)) {
      }
      return true;
    case 13:
      return false;
    default:
      if (key.ch >= 32 && typed.size() < MaxLine) {
        typed.push_back(static_cast<char>(key.ch));
        Output(std::string_view(&typed.back(), 1));
      }
      return key.ch >= 32;
  }
}

}  // namespace

void ResetLineInput() { previousLine.clear(); }

bool ReadStandardLine(std::string& line) {
  TakePendingScan();
  std::string typed;
  typed.reserve(MaxLine);
  for (;;) {
    BiosKey key = NextKey();
    const bool brk = key.ch == 3 || (key.ch == 0 && key.scan == 0);  // Ctrl+C, Ctrl+Break
    if (brk || key.ch == 26) {
      Output(brk ? "^C\r\n" : "^Z\r\n");
      if (brk) throw StopRun{StopRun::Why::Signal, 128 + SIGINT, {}};
      line = typed;
      return false;
    }
    if (Edit(typed, key)) continue;
    if (key.ch == 13) {
      Output("\r\n");
      previousLine = typed;
      line = typed;
      return true;
    }
  }
}

}  // namespace pc::console

void ReadLn(std::string& line, std::size_t maxChars) {
  using namespace pc::console;
  // A scan code still owed by ReadKey is the tail of an extended key, which
  // line input ignores whole.
  TakePendingScan();
  std::string typed;
  typed.reserve(MaxLine);
  for (;;) {
    pc::BiosKey key = NextKey();
    if (Edit(typed, key) || key.ch != 13) continue;  // other control characters are ignored
    Output("\r\n");
    previousLine = typed;
    line = typed.substr(0, maxChars);
    return;
  }
}
