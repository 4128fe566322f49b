// Console library: line input with the console's editing keys.
//
// The line lives in a 128-byte buffer: at most 126 characters and the CR LF
// that Enter adds. Keys that would make the line longer are ignored. The
// previous line (for Ctrl+D and Ctrl+F) is the whole line the last ReadLn of
// this run took, before it was cut to its caller's length.
#include <string>

#include "platform/crt.h"
#include "platform/crt_internal.h"
#include "platform/machine.h"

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

}  // namespace

void ResetLineInput() { previousLine.clear(); }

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
    switch (key.ch) {
      case 0:  // extended key: character and scan code dropped together
        break;
      case 8:   // Backspace
      case 19:  // Ctrl+S
        EraseOne(typed);
        break;
      case 27:  // Esc
      case 1:   // Ctrl+A
        while (!typed.empty()) EraseOne(typed);
        break;
      case 4:  // Ctrl+D
        RecallOne(typed);
        break;
      case 6:  // Ctrl+F
        while (RecallOne(typed)) {
        }
        break;
      case 13:
        Output("\r\n");
        previousLine = typed;
        line = typed.substr(0, maxChars);
        return;
      default:
        if (key.ch >= 32 && typed.size() < MaxLine) {
          typed.push_back(static_cast<char>(key.ch));
          Output(std::string_view(&typed.back(), 1));
        }
        break;
    }
  }
}
