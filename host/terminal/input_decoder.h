// Decoding what a terminal sends: keys, typed characters, mouse reports and
// the terminal's answers to the host's queries.
//
// Covers the legacy encodings (control bytes, Alt as an ESC prefix, the xterm
// CSI and SS3 forms with modifier parameters, the ~ forms of the VT220, rxvt
// and PuTTY, the Linux console's ESC [ [ A..E), xterm's modifyOtherKeys, the
// kitty keyboard protocol, SGR and X10 mouse reports, and the answers to the
// host's queries (device attributes, modes, cell size, palette colours). A sequence that is
// not understood is dropped whole: its bytes are never taken for typed text.
//
// The decoder only sees bytes; the caller owns time. A lone ESC (or the start
// of a sequence that stops arriving) stays pending until the caller says that
// no more bytes came within the escape timeout (Flush).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_keys.h"

namespace pc::terminal {

struct InputEvent {
  enum class Type : std::uint8_t {
    Key,          // key + mods: a key that is not plain typed text
    Text,         // text: a typed character (Unicode, not a control code)
    Mouse,        // col, row (0-based cells), buttons held after the report
    Attributes,   // answer to the primary device attributes query; sixel set when it lists 4
    KeyboardFlags,// answer to the kitty keyboard query: value = the flags in force
    ModeReport,   // answer to DECRQM: mode, value (0 unknown, 1 set, 2 reset, 3/4 permanent)
    CellPixels,   // answer to CSI 16 t: width, height of one cell in pixels
    PaletteColor, // answer to OSC 4 ; n ; ?: mode = n, colour = the colour as the terminal gave it
    PasteStart,   // bracketed paste: what follows up to PasteEnd was pasted, not typed
    PasteEnd,
  };
  Type type = Type::Key;
  HostKey key = HostKey::None;
  Mods mods = ModNone;
  char32_t text = 0;
  int col = 0, row = 0;
  std::uint8_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle (the mouse driver's order)
  bool sixel = false;
  int mode = 0, value = 0;
  int width = 0, height = 0;
  std::string colour;

  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // `erase` is the terminal's erase character (termios VERASE): it is the
  // Backspace key; the other of 08h and 7Fh is Ctrl+Backspace.
  explicit InputDecoder(unsigned char erase = 0x7F) : erase_(erase) {}

  // Decodes `bytes` after whatever was pending; complete events go to `out`.
  void Feed(std::string_view bytes, std::vector<InputEvent>& out);
  // No byte came within the escape timeout: a pending lone ESC is the Esc key,
  // ESC + '[' or 'O' is Alt with that key, anything longer is dropped.
  void Flush(std::vector<InputEvent>& out);
  // Bytes are waiting for the rest of their sequence.
  bool Pending() const { return !buf_.empty() || skipping_; }

  // Mouse buttons as the reports so far leave them.
  std::uint8_t MouseButtons() const { return buttons_; }

 private:
  std::string buf_;
  unsigned char erase_;
  std::uint8_t buttons_ = 0;
  bool skipping_ = false;  // inside an over-long control sequence: drop to its end

  // Decodes one unit at the start of buf_; returns the bytes it takes, 0 when
  // the unit is incomplete (and `final` is false).
  std::size_t DecodeOne(std::string_view s, bool final, std::vector<InputEvent>& out);
  std::size_t DecodeCsi(std::string_view s, bool final, bool alt, std::vector<InputEvent>& out);
  std::size_t DecodeOsc(std::string_view s, bool final, std::vector<InputEvent>& out);
  std::size_t DecodeSs3(std::string_view s, bool final, bool alt, std::vector<InputEvent>& out);
  std::size_t DecodePlain(std::string_view s, bool final, bool alt, std::vector<InputEvent>& out);
  void Run(bool final, std::vector<InputEvent>& out);
};

}  // namespace pc::terminal
