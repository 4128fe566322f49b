// Decoding what a terminal sends: keys, typed characters, mouse reports and
// the terminal's answers to the host's queries.
//
// Covers the legacy encodings (control bytes, Alt as an ESC prefix, the xterm
// CSI and SS3 forms with modifier parameters, the ~ forms of the VT220, rxvt
// and PuTTY, the Linux console's ESC [ [ A..E), xterm's modifyOtherKeys, the
// kitty keyboard protocol, SGR and X10 mouse reports, and the answers to the
// host's queries (device attributes, modes, cell size, palette colours,
// kitty graphics). A sequence that is
// not understood is dropped whole: its bytes are never taken for typed text.
//
// The decoder only sees bytes; the caller owns time. A lone ESC (or the start
// of a sequence that stops arriving) stays pending until the caller says that
// no more bytes came within the escape timeout (Flush).
#pragma once
#include <array>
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
    PaletteColor, // answer to OSC 4 ; n ; ?: mode = n, color = the colour as the terminal gave it
    GraphicsAnswer, // a kitty graphics protocol answer (APC G): mode = the image id, value 1 for OK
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
  std::string color;

  bool operator==(const InputEvent&) const = default;
};

// The parameters of a control sequence: up to 16, each with up to three
// sub-parameters after colons (the kitty protocol's event type), -1 where
// none was given.
struct CsiParams {
  static constexpr int MaxParams = 16;
  static constexpr int MaxSub = 4;
  std::array<std::array<int, MaxSub>, MaxParams> v{};
  std::array<bool, MaxParams> given{};
  int count = 0;  // parameters seen (an empty sequence has 0)
  int sub = 0;

  int Get(int i, int fallback = 0) const { return i < count && given[i] ? v[i][0] : fallback; }
  int Sub(int i, int s, int fallback = 0) const {
    return i < count && v[i][s] >= 0 ? v[i][s] : fallback;
  }
};

// A control sequence (ESC [ ...) as the scanner finds it at the start of the
// input: its private byte (< = > ?), parameters, intermediate byte and final
// byte, and how many bytes it takes.
struct CsiSequence {
  enum class Status : std::uint8_t {
    Incomplete,  // more bytes may complete it
    Complete,
    Broken,      // a stray byte at `length` ends it: the bytes before it are dropped
    TooLong,     // no key or report is this long: the rest is skipped from `length`
  };
  Status status = Status::Incomplete;
  char privateByte = 0;
  CsiParams params;
  char intermediate = 0;
  char finalByte = 0;
  std::size_t length = 0;
};

// Scans the control sequence at the start of `s` (which starts with ESC [).
// `final`: no more bytes will come, so rxvt's Shift forms (CSI n $) end at
// their '$'.
CsiSequence ScanCsi(std::string_view s, bool final);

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
  std::size_t DecodeX10Mouse(std::string_view s, std::size_t start, bool final, std::vector<InputEvent>& out);
  void DecodeSgrMouse(const CsiSequence& seq, std::vector<InputEvent>& out);
  std::size_t DecodeOsc(std::string_view s, bool final, std::vector<InputEvent>& out);
  std::size_t DecodeApc(std::string_view s, bool final, std::vector<InputEvent>& out);
  std::size_t DecodeSs3(std::string_view s, bool final, bool alt, std::vector<InputEvent>& out);
  std::size_t DecodePlain(std::string_view s, bool final, bool alt, std::vector<InputEvent>& out);
  void Run(bool final, std::vector<InputEvent>& out);
};

}  // namespace pc::terminal
