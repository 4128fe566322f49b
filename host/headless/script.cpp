/*
 * Turns the script language into timed events, and gives tests the same events through builder
 * calls. A line is split into commands, a command into a verb and its arguments, and the verb
 * calls a builder; the builders that make events all end in Add, which stamps the script's time on
 * them. Time, pace and button state live in the Script and carry over from one command to the
 * next, so the order of calls decides each event's moment. An error throws ScriptError, and events
 * added before it stay in the script.
 */
#include "host/headless/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "host/headless/key_names.h"

namespace pc::headless {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // Through unsigned char, because tolower is undefined for the negative values a plain char can
  // hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <typename Number>
Number Parse(std::string_view word, const std::string& where) {
  Number value{};
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character it can't use without calling that an error, so the end
  // is checked too: "12ms" is refused, as is "-5" for an unsigned number or one too large for its
  // type.
  if (ec != std::errc{} || end != word.data() + word.size()) {
    throw ScriptError(where + ": not a number: '" + std::string(word) + "'");
  }
  return value;
}

// The text of a `text` command: a quoted string with C escapes, or the rest of
// the line as it stands.
std::string ParseText(std::string_view rest, const std::string& where) {
  // Without an opening quote backslashes are plain characters: a\n types three of them.
  if (rest.empty() || rest.front() != '"') return std::string(rest);
  std::string out;
  std::size_t i = 1;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    char c = rest[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end leaves i at the size, which the check after the loop reports as
    // an unterminated string.
    if (++i == rest.size()) break;
    switch (rest[i]) {
      case 'n': out += '\r'; break;  // Enter types 13 on a PC
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= rest.size()) throw ScriptError(where + ": bad \\x escape");
        unsigned value = 0;
        // Both digits must be used up: in "\x4" the second place holds the closing quote, so
        // parsing stops one short and the escape is refused.
        auto [end, ec] = std::from_chars(rest.data() + i + 1, rest.data() + i + 3, value, 16);
        if (ec != std::errc{} || end != rest.data() + i + 3) throw ScriptError(where + ": bad \\x escape");
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: throw ScriptError(where + ": unknown escape \\" + std::string(1, rest[i]));
    }
  }
  if (i >= rest.size()) throw ScriptError(where + ": unterminated string");
  return out;
}

unsigned char ButtonBit(std::string_view word, const std::string& where) {
  std::string b = Lower(word);
  if (b == "left") return 1;
  if (b == "right") return 2;
  if (b == "middle") return 4;
  throw ScriptError(where + ": unknown button '" + std::string(word) + "' (left, right, middle)");
}

// The words are views into s and last only as long as the text behind it.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Trailing blanks leave start at the end, and no empty word is added for them.
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Splits a line at ';' outside quotes, and drops a '#' comment outside quotes.
std::vector<std::string_view> Commands(std::string_view line) {
  std::vector<std::string_view> out;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Inside quotes the character after a backslash is skipped, so \" does not close the string.
    // Outside quotes a backslash means nothing here.
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      // A quote counts wherever it stands, not just at the start of an argument: text say "a;b"
      // stays one command.
      quoted = !quoted;
    } else if (!quoted && (c == ';' || c == '#')) {
      // Pieces keep their blanks and may be empty; ParseCommand trims them and passes over empty
      // ones.
      out.push_back(line.substr(start, i - start));
      if (c == '#') return out;
      start = i + 1;
    }
  }
  out.push_back(line.substr(start));
  return out;
}

// With `text` null a text command becomes events at once; otherwise its characters go there and
// the script is left as it was.
void ParseCommand(Script& script, std::string_view command, const std::string& where, std::string* text) {
  command = Trim(command);
  if (command.empty()) return;
  std::size_t space = command.find_first_of(" \t");
  std::string verb = Lower(command.substr(0, space));
  std::string_view rest = space == std::string_view::npos ? std::string_view{} : Trim(command.substr(space));
  std::vector<std::string_view> args = Words(rest);
  auto need = [&](std::size_t n) {
    if (args.size() != n) {
      throw ScriptError(where + ": '" + verb + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
    }
  };
  if (verb == "key") {
    if (args.empty()) throw ScriptError(where + ": 'key' needs a key name");
    for (std::string_view name : args) {
      Mods mods = ModNone;
      HostKey key = ParseKeyCombination(name, mods);
      // Names are taken one by one, so the keys before an unknown one have already been added when
      // this throws.
      if (key == HostKey::None) throw ScriptError(where + ": unknown key '" + std::string(name) + "'");
      script.Key(key, mods);
    }
  } else if (verb == "text") {
    if (text != nullptr) {
      *text = ParseText(rest, where);
    } else {
      script.Text(ParseText(rest, where));
    }
  } else if (verb == "wait") {
    need(1);
    script.Wait(Parse<unsigned>(args[0], where));
  } else if (verb == "pace") {
    need(1);
    script.Pace(Parse<unsigned>(args[0], where));
  } else if (verb == "mouse") {
    need(2);
    script.MouseCell(Parse<int>(args[0], where), Parse<int>(args[1], where));
  } else if (verb == "mousexy") {
    need(2);
    script.MouseXY(Parse<int>(args[0], where), Parse<int>(args[1], where));
  } else if (verb == "down" || verb == "up" || verb == "click") {
    need(1);
    unsigned char bit = ButtonBit(args[0], where);
    if (verb == "click") {
      script.Click(bit);
    } else {
      // Down and up change one button and keep the others: down left gives 1, down right then
      // gives 3, and up left leaves 2.
      script.Buttons(verb == "down" ? (script.buttonState | bit) : (script.buttonState & ~bit));
    }
  } else if (verb == "snap") {
    // The name is all the rest of the command, not one word, so it may hold blanks.
    if (rest.empty()) throw ScriptError(where + ": 'snap' needs a file name");
    script.Snap(std::string(rest));
  } else if (verb == "end") {
    need(0);
    script.End();
  } else {
    throw ScriptError(where + ": unknown command '" + verb + "'");
  }
}

// Time moved on by `by`, standing still at the end of time rather than
// coming round to its start again (a script of long waits goes on for
// ever, never back).
Nanos Later(Nanos at, Nanos by) { return by < NoDeadline - at ? at + by : NoDeadline; }

// A cell's first pixel, as far as an int reaches (the mouse stops at the
// screen's edge anyway).
int CellPixel(int cell) {
  // Cell 1 starts at pixel 0 and cell 11 at 80. The sum is done in long long because a cell near
  // an int's limits would overflow before the clamp could act.
  const long long pixel = (static_cast<long long>(cell) - 1) * 8;
  return static_cast<int>(std::clamp<long long>(pixel, INT_MIN, INT_MAX));
}

}  // namespace

// Appends an event at the script's time; input events then move the time on
// by the pace.
Script& Script::Add(Event e, bool input) {
  // The event gets the time before the pace is added: the first key of a script is at 0, the
  // second at 20 ms. Snapshots, probes and the end take no time themselves, but come after the
  // pace of the input before them.
  e.at = cursor;
  events.push_back(std::move(e));
  if (input) cursor = Later(cursor, pace);
  return *this;
}

Script& Script::Key(HostKey key, Mods mods) {
  Event e;
  e.type = Event::Type::Key;
  e.key = key;
  e.mods = mods;
  return Add(std::move(e), true);
}

Script& Script::Keys(std::string_view names) {
  for (std::string_view name : Words(names)) {
    Mods mods = ModNone;
    HostKey key = ParseKeyCombination(name, mods);
    if (key == HostKey::None) throw ScriptError("unknown key '" + std::string(name) + "'");
    Key(key, mods);
  }
  return *this;
}

Script& Script::Text(std::string_view cp437) {
  // One event a byte, each a pace after the last: "abc" is typed at 0, 20 and 40 ms.
  for (char c : cp437) {
    Event e;
    e.type = Event::Type::Char;
    e.ch = static_cast<unsigned char>(c);
    Add(std::move(e), true);
  }
  return *this;
}

Script& Script::Wait(unsigned ms) {
  // The wait comes on top of the pace already added: key A; wait 100; key B puts B at 120 ms.
  cursor = Later(cursor, static_cast<Nanos>(ms) * NanosPerMilli);
  return *this;
}

Script& Script::Pace(unsigned ms) {
  // Counts from the next input event on, since the time after the last one has already been added.
  // At 0, events share one moment until a wait.
  pace = static_cast<Nanos>(ms) * NanosPerMilli;
  return *this;
}

Script& Script::MouseCell(int col, int row) { return MouseXY(CellPixel(col), CellPixel(row)); }

Script& Script::MouseXY(int x, int y) {
  Event e;
  e.type = Event::Type::MouseMove;
  e.x = x;
  e.y = y;
  return Add(std::move(e), true);
}

Script& Script::Buttons(unsigned char bits) {
  Event e;
  e.type = Event::Type::MouseButtons;
  // Bits past the three buttons are dropped, and the same masked value is kept as the state the
  // next down, up or click starts from.
  e.buttons = bits & 7;
  buttonState = e.buttons;
  return Add(std::move(e), true);
}

Script& Script::Click(unsigned char bit) {
  // The release reads the state this press has just stored. With right held (2), a left click
  // gives 3, then 2, a pace apart.
  Buttons(buttonState | bit);
  return Buttons(buttonState & ~bit);
}

Script& Script::Snap(std::string file) {
  Event e;
  e.type = Event::Type::Snap;
  e.file = std::move(file);
  return Add(std::move(e), false);
}

Script& Script::Call(std::function<void()> probe) {
  Event e;
  e.type = Event::Type::Call;
  e.call = std::move(probe);
  return Add(std::move(e), false);
}

Script& Script::End() {
  Event e;
  e.type = Event::Type::End;
  return Add(std::move(e), false);
}

void ParseLine(Script& script, std::string_view line, long lineNo) {
  const std::string where = "line " + std::to_string(lineNo);
  for (std::string_view command : Commands(line)) ParseCommand(script, command, where, nullptr);
}

std::vector<std::string_view> LineCommands(std::string_view line) { return Commands(line); }

void ParseCommand(Script& script, std::string_view command, long lineNo, std::string& text) {
  // Emptied first, so that after any other verb the caller finds no characters left from an
  // earlier text command.
  text.clear();
  ParseCommand(script, command, "line " + std::to_string(lineNo), &text);
}

Script ParseScript(std::string_view text) {
  Script script;
  long lineNo = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack its line end; npos is handled apart because npos + 1 wraps to 0,
    // which would remove nothing and loop for ever.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ParseLine(script, line, ++lineNo);
  }
  return script;
}

}  // namespace pc::headless
