// The headless host's input script: keys, typed text, mouse moves and
// buttons, waits and snapshot points, each at its moment of virtual time.
//
// Language, one command a line (or several separated by ';'); '#' starts a
// comment:
//   key NAME [NAME...]   press keys: F2, Enter, Esc, Left, A, Ctrl+A, Alt+D, Shift+F1
//   text "abc"           type the characters; escapes \n or \r (Enter), \t, \e (Esc),
//                        \\, \", \xNN (a CP437 byte); unquoted: the rest of the line
//   wait MS              let MS milliseconds pass before the next event
//   pace MS              time between one input event and the next (default 20)
//   mouse COL ROW        move the mouse to a text cell (1-based)
//   mousexy X Y          move the mouse to virtual driver coordinates
//   down BUTTON / up BUTTON / click BUTTON   left, right or middle
//   snap FILE            write a snapshot when the program next waits;
//                        the file's extension picks the kind: .txt .bin .png .log .wav
//   end                  end the run at this point
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/host_keys.h"

namespace pc::headless {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Event {
  enum class Type { Key, Char, Code, MouseMove, MouseButtons, Snap, Call, End };
  Type type = Type::Key;
  Nanos at = 0;
  HostKey key = HostKey::None;
  Mods mods = ModNone;
  unsigned char ch = 0;       // Char, Code
  unsigned char scan = 0;     // Code: a BIOS key's character and scan code as they are
  int x = 0, y = 0;           // MouseMove, virtual coordinates
  unsigned char buttons = 0;  // MouseButtons: the state after the event
  std::string file;           // Snap
  std::function<void()> call; // Call: a test's probe, run when the program next waits
};

struct Script {
  std::vector<Event> events;  // in order of time

  // Builders, for tests. Each input event advances the script's time by the
  // pace; Wait advances it by the given time.
  Script& Key(HostKey key, Mods mods = ModNone);
  Script& Keys(std::string_view names);  // "F2 Enter Ctrl+A"
  Script& Text(std::string_view cp437);
  Script& Wait(unsigned ms);
  Script& Pace(unsigned ms);
  Script& MouseCell(int col, int row);   // 1-based text cell
  Script& MouseXY(int x, int y);
  Script& Buttons(unsigned char bits);   // absolute state: bit 0 left, 1 right, 2 middle
  Script& Click(unsigned char bit);
  Script& Snap(std::string file);
  Script& Call(std::function<void()> probe);
  Script& End();

  Nanos cursor = 0;
  Nanos pace = 20 * NanosPerMilli;
  unsigned char buttonState = 0;

 private:
  Script& Add(Event e, bool input);
};

// Parses the script language; throws ScriptError naming the line.
Script ParseScript(std::string_view text);
// Parses one line of it (line number `lineNo`), adding its events to
// `script`, whose time, pace and buttons go on from the lines before.
void ParseLine(Script& script, std::string_view line, long lineNo);

// The same a command at a time, for a reader that holds only so many
// events: a line's commands (split at ';' outside quotes, a comment
// dropped), and one command parsed as ParseLine parses it, except that a
// `text` command's characters go to `text` (replacing what it held), for
// the reader to add with Script::Text a piece at a time.
std::vector<std::string_view> LineCommands(std::string_view line);
void ParseCommand(Script& script, std::string_view command, long lineNo, std::string& text);

}  // namespace pc::headless
