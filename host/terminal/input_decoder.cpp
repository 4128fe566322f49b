#include "host/terminal/input_decoder.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace pc::terminal {
namespace {

constexpr unsigned char Esc = 0x1B;
// A control sequence longer than this is no key or report of any terminal:
// the rest of it is skipped up to its final byte.
constexpr std::size_t MaxSequence = 64;

// The cursor-block keys as the final byte of their SS3 and CSI forms name them.
HostKey CursorKeyOfFinal(unsigned char f) {
  switch (f) {
    case 'A': return HostKey::Up;
    case 'B': return HostKey::Down;
    case 'C': return HostKey::Right;
    case 'D': return HostKey::Left;
    case 'H': return HostKey::Home;
    case 'F': return HostKey::End;
    case 'E': return HostKey::Keypad5;
    default: return HostKey::None;
  }
}

void PushKey(std::vector<InputEvent>& out, HostKey key, Mods mods) {
  InputEvent e;
  e.type = InputEvent::Type::Key;
  e.key = key;
  e.mods = mods;
  out.push_back(e);
}

void PushText(std::vector<InputEvent>& out, char32_t c) {
  InputEvent e;
  e.type = InputEvent::Type::Text;
  e.text = c;
  out.push_back(e);
}

void PushMouse(std::vector<InputEvent>& out, int col, int row, std::uint8_t buttons) {
  InputEvent e;
  e.type = InputEvent::Type::Mouse;
  e.col = col;
  e.row = row;
  e.buttons = buttons;
  out.push_back(e);
}

// The driver's bit for a mouse report's button number (0 left, 1 middle,
// 2 right); 0 for 3, which names none.
std::uint8_t ButtonBit(int base) { return base == 0 ? 1 : base == 1 ? 4 : base == 2 ? 2 : 0; }

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); the
// kitty protocol uses the same low bits. Meta is taken for Alt.
Mods ModsFromParam(int m) {
  if (m < 1) return ModNone;
  int bits = m - 1;
  Mods mods = ModNone;
  if (bits & 1) mods |= ModShift;
  if (bits & 2) mods |= ModAlt;
  if (bits & 4) mods |= ModCtrl;
  if (bits & 8) mods |= ModAlt;
  return mods;
}

// The keys of the CSI n ~ forms (VT220, xterm, rxvt, PuTTY, the Linux
// console). rxvt sends Shift+F3..F10 as 25~..34~.
bool TildeKey(int code, HostKey& key, Mods& mods) {
  switch (code) {
    case 1: case 7: key = HostKey::Home; return true;
    case 2: key = HostKey::Insert; return true;
    case 3: key = HostKey::Delete; return true;
    case 4: case 8: key = HostKey::End; return true;
    case 5: key = HostKey::PageUp; return true;
    case 6: key = HostKey::PageDown; return true;
    case 11: case 12: case 13: case 14: case 15: key = FunctionKey(code - 10); return true;
    case 17: case 18: case 19: case 20: case 21: key = FunctionKey(code - 11); return true;
    case 23: key = HostKey::F11; return true;
    case 24: key = HostKey::F12; return true;
    case 25: case 26: key = FunctionKey(code - 22); mods |= ModShift; return true;
    case 28: case 29: key = FunctionKey(code - 23); mods |= ModShift; return true;
    case 31: case 32: case 33: case 34: key = FunctionKey(code - 24); mods |= ModShift; return true;
    default: return false;
  }
}

// The kitty protocol's key codes: Unicode for text keys, private-use code
// points for the keypad.
bool KittyKey(int code, HostKey& key, Mods& mods) {
  switch (code) {
    case 27: key = HostKey::Escape; return true;
    case 13: key = HostKey::Enter; return true;
    case 9: key = HostKey::Tab; return true;
    case 8: case 127: key = HostKey::Backspace; return true;
    default: break;
  }
  if (code >= 57399 && code <= 57408) { key = KeypadKey(code - 57399); return true; }
  switch (code) {
    case 57409: key = HostKey::KeypadPeriod; return true;
    case 57410: key = HostKey::KeypadDivide; return true;
    case 57411: key = HostKey::KeypadMultiply; return true;
    case 57412: key = HostKey::KeypadMinus; return true;
    case 57413: key = HostKey::KeypadPlus; return true;
    case 57414: key = HostKey::KeypadEnter; return true;
    // The keypad's cursor functions (Num Lock off) are the keypad keys that carry them.
    case 57417: key = HostKey::Keypad4; return true;
    case 57418: key = HostKey::Keypad6; return true;
    case 57419: key = HostKey::Keypad8; return true;
    case 57420: key = HostKey::Keypad2; return true;
    case 57421: key = HostKey::Keypad9; return true;
    case 57422: key = HostKey::Keypad3; return true;
    case 57423: key = HostKey::Keypad7; return true;
    case 57424: key = HostKey::Keypad1; return true;
    case 57425: key = HostKey::Keypad0; return true;
    case 57426: key = HostKey::KeypadPeriod; return true;
    case 57427: key = HostKey::Keypad5; return true;
    default: break;
  }
  if (code >= 32 && code < 127) {
    Mods shift = ModNone;
    key = UsKeyForChar(static_cast<char32_t>(code), shift);
    mods |= shift;
    return key != HostKey::None;
  }
  return false;
}

// A key given as a code point with modifiers (kitty CSI u, xterm's
// modifyOtherKeys): plain and shifted printable characters are typed text.
void PushCodepointKey(std::vector<InputEvent>& out, int code, Mods mods) {
  bool onlyShift = (mods & ~ModShift) == 0;
  if (onlyShift && code >= 'a' && code <= 'z') {
    PushText(out, static_cast<char32_t>((mods & ModShift) ? code - 32 : code));
    return;
  }
  if (onlyShift && code > 32 && code < 127) {
    if (mods & ModShift) {
      Mods shift = ModNone;
      HostKey key = UsKeyForChar(static_cast<char32_t>(code), shift);
      if (key != HostKey::None) PushKey(out, key, mods | shift);
    } else {
      PushText(out, static_cast<char32_t>(code));
    }
    return;
  }
  if (onlyShift && code >= 0xA0 && code <= 0x10FFFF && !(code >= 57344 && code <= 63743)) {
    PushText(out, static_cast<char32_t>(code));
    return;
  }
  HostKey key = HostKey::None;
  if (KittyKey(code, key, mods)) PushKey(out, key, mods);
}

// The terminal's answers to the host's queries.
void DecodeReport(const CsiSequence& seq, std::vector<InputEvent>& out) {
  const CsiParams& p = seq.params;
  InputEvent e;
  if (seq.privateByte == 0) {
    if (p.Get(0) == 6 && p.count >= 3) {  // CSI 6 ; height ; width t
      e.type = InputEvent::Type::CellPixels;
      e.height = p.Get(1);
      e.width = p.Get(2);
      out.push_back(e);
    }
  } else if (seq.finalByte == 'c' && seq.intermediate == 0) {
    e.type = InputEvent::Type::Attributes;
    for (int k = 0; k < p.count; ++k) e.sixel = e.sixel || p.Get(k) == 4;
    out.push_back(e);
  } else if (seq.finalByte == 'u' && seq.intermediate == 0) {
    e.type = InputEvent::Type::KeyboardFlags;
    e.value = p.Get(0);
    out.push_back(e);
  } else if (seq.finalByte == 'y' && seq.intermediate == '$') {
    e.type = InputEvent::Type::ModeReport;
    e.mode = p.Get(0);
    e.value = p.Get(1);
    out.push_back(e);
  }
}

// The keys of CSI sequences with neither private nor intermediate byte.
void DecodeCsiKey(const CsiSequence& seq, Mods altMod, std::vector<InputEvent>& out) {
  const CsiParams& p = seq.params;
  Mods mods = ModsFromParam(p.Get(1, 1)) | altMod;
  HostKey key = HostKey::None;
  switch (seq.finalByte) {
    case '~': {
      int code = p.Get(0);
      if (code == 27 && p.count >= 3) {  // xterm modifyOtherKeys
        PushCodepointKey(out, p.Get(2), mods);
        return;
      }
      if ((code == 200 || code == 201) && p.count == 1) {
        InputEvent e;
        e.type = code == 200 ? InputEvent::Type::PasteStart : InputEvent::Type::PasteEnd;
        out.push_back(e);
        return;
      }
      if (!TildeKey(code, key, mods)) return;
      break;
    }
    case '$': case '^': case '@': {  // rxvt: Shift, Ctrl, Ctrl+Shift
      char f = seq.finalByte;
      Mods rxvt = f == '$' ? Mods{ModShift} : f == '^' ? Mods{ModCtrl} : Mods{ModCtrl | ModShift};
      mods = altMod | rxvt;
      if (!TildeKey(p.Get(0), key, mods)) return;
      break;
    }
    case 'u': {
      if (p.Sub(1, 1, 1) == 3) return;  // a key release
      PushCodepointKey(out, p.Get(0), ModsFromParam(p.Get(1, 1)) | altMod);
      return;
    }
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'E':
      key = CursorKeyOfFinal(static_cast<unsigned char>(seq.finalByte));
      break;
    case 'P': key = HostKey::F1; break;
    case 'Q': key = HostKey::F2; break;
    case 'R': key = HostKey::F3; break;
    case 'S': key = HostKey::F4; break;
    case 'Z': key = HostKey::Tab; mods |= ModShift; break;
    case 'a': key = HostKey::Up; mods |= ModShift; break;  // rxvt
    case 'b': key = HostKey::Down; mods |= ModShift; break;
    case 'c': key = HostKey::Right; mods |= ModShift; break;
    case 'd': key = HostKey::Left; mods |= ModShift; break;
    default:
      return;  // focus reports and everything unknown
  }
  PushKey(out, key, mods);
}

// Where the text of a control string (ESC ] or ESC _, from byte 2) ends:
// `text` the offset of its terminator and `length` all the bytes it takes;
// text 0 when it is incomplete (length 0: wait for more) or broken (length:
// the bytes to drop, the stray ESC decoded afresh).
struct StringEnd {
  std::size_t text = 0, length = 0;
};
StringEnd FindStringEnd(std::string_view s, bool final, bool belEnds) {
  for (std::size_t end = 2;; ++end) {
    if (end >= s.size()) return {0, final ? s.size() : 0};
    auto b = static_cast<unsigned char>(s[end]);
    if (b == 0x07 && belEnds) return {end, end + 1};
    if (b == Esc) {
      if (end + 1 >= s.size()) return {0, final ? s.size() : 0};
      if (s[end + 1] == '\\') return {end, end + 2};
      return {0, end};  // broken: dropped, the ESC decoded afresh
    }
    if (b < 0x20 || end >= 2 + 256) return {0, end};  // no answer looks like this
  }
}

}  // namespace

void InputDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& out) {
  buf_.append(bytes);
  Run(false, out);
}

void InputDecoder::Flush(std::vector<InputEvent>& out) {
  Run(true, out);
  skipping_ = false;
}

void InputDecoder::Run(bool final, std::vector<InputEvent>& out) {
  std::size_t pos = 0;
  while (pos < buf_.size()) {
    if (skipping_) {
      auto b = static_cast<unsigned char>(buf_[pos]);
      if (b >= 0x20 && b <= 0x3F) { ++pos; continue; }
      if (b >= 0x40 && b <= 0x7E) ++pos;
      skipping_ = false;
      continue;
    }
    std::size_t n = DecodeOne(std::string_view(buf_).substr(pos), final, out);
    if (n == 0) break;
    pos += n;
  }
  buf_.erase(0, pos);
}

std::size_t InputDecoder::DecodeOne(std::string_view s, bool final, std::vector<InputEvent>& out) {
  if (static_cast<unsigned char>(s[0]) != Esc) return DecodePlain(s, final, false, out);
  if (s.size() == 1) {
    if (!final) return 0;
    PushKey(out, HostKey::Escape, ModNone);
    return 1;
  }
  char c = s[1];
  if (c == '[') return DecodeCsi(s, final, false, out);
  if (c == 'O') return DecodeSs3(s, final, false, out);
  // An operating system command (the palette answers) starts with a digit;
  // ESC ] with anything else is Alt+].
  if (c == ']' && (s.size() == 2 || (s[2] >= '0' && s[2] <= '9'))) {
    if (s.size() == 2 && !final) return 0;
    if (s.size() > 2) return DecodeOsc(s, final, out);
  }
  // So does an application program command of the graphics protocol
  // (ESC _ G); ESC _ with anything else is Alt+_.
  if (c == '_' && (s.size() == 2 || s[2] == 'G')) {
    if (s.size() == 2 && !final) return 0;
    if (s.size() > 2) return DecodeApc(s, final, out);
  }
  if (static_cast<unsigned char>(c) == Esc) {
    // ESC ESC [ ... is Alt with a cursor or function key (rxvt); ESC ESC
    // otherwise is two presses of Esc.
    if (s.size() == 2) {
      if (!final) return 0;
      PushKey(out, HostKey::Escape, ModNone);
      return 1;
    }
    std::size_t n = 0;
    if (s[2] == '[') n = DecodeCsi(s.substr(1), final, true, out);
    else if (s[2] == 'O') n = DecodeSs3(s.substr(1), final, true, out);
    else { PushKey(out, HostKey::Escape, ModNone); return 1; }
    return n == 0 ? 0 : n + 1;
  }
  std::size_t n = DecodePlain(s.substr(1), final, true, out);
  return n == 0 ? 0 : n + 1;
}

std::size_t InputDecoder::DecodePlain(std::string_view s, bool final, bool alt,
                                      std::vector<InputEvent>& out) {
  auto b = static_cast<unsigned char>(s[0]);
  Mods altMod = alt ? ModAlt : ModNone;
  if (b < 0x20 || b == 0x7F) {
    HostKey key = HostKey::None;
    Mods mods = altMod;
    if (b == erase_ && (b == 0x08 || b == 0x7F)) {
      key = HostKey::Backspace;
    } else if (b == 0x08 || b == 0x7F) {
      key = HostKey::Backspace;
      mods |= ModCtrl;
    } else if (b == 0x09) {
      key = HostKey::Tab;
    } else if (b == 0x0D) {
      key = HostKey::Enter;
    } else if (b == Esc) {
      key = HostKey::Escape;
    } else if (b == 0x00) {
      key = HostKey::Digit2;
      mods |= ModCtrl;
    } else if (b <= 0x1A) {
      key = LetterKey(b - 1);
      mods |= ModCtrl;
    } else {
      static constexpr std::array<HostKey, 4> Rest{HostKey::Backslash, HostKey::RightBracket,
                                                   HostKey::Digit6, HostKey::Minus};
      key = Rest[b - 0x1C];
      mods |= ModCtrl;
    }
    PushKey(out, key, mods);
    return 1;
  }
  if (b < 0x80) {
    if (!alt) {
      PushText(out, b);
    } else {
      Mods mods = ModAlt;
      HostKey key = UsKeyForChar(b, mods);
      if (key != HostKey::None) PushKey(out, key, mods);
    }
    return 1;
  }
  std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0) return 1;  // not a lead byte: dropped
  std::size_t have = std::min(len, s.size());
  for (std::size_t i = 1; i < have; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;  // broken: drop the lead
  }
  if (have < len) return final ? have : 0;
  std::size_t pos = 0;
  std::optional<char32_t> cp = DecodeUtf8(s.substr(0, len), pos);
  if (!cp) return 1;
  // C1 controls are no text; Alt with a non-ASCII character gives no PC key.
  if (*cp >= 0xA0 && !alt) PushText(out, *cp);
  return len;
}

std::size_t InputDecoder::DecodeOsc(std::string_view s, bool final, std::vector<InputEvent>& out) {
  // ESC ] text, ended by BEL or ESC \ (ST).
  StringEnd found = FindStringEnd(s, final, true);
  if (found.text == 0) return found.length;
  std::size_t end = found.text;
  std::size_t len = found.length - end;
  std::string_view text = s.substr(2, end - 2);
  if (text.starts_with("4;")) {
    std::size_t semi = text.find(';', 2);
    if (semi != std::string_view::npos) {
      int index = 0;
      bool digits = semi > 2;
      for (std::size_t k = 2; k < semi; ++k) {
        if (text[k] < '0' || text[k] > '9') digits = false;
        else index = std::min(index * 10 + (text[k] - '0'), 1000);
      }
      std::string_view color = text.substr(semi + 1);
      if (digits && color != "?" && !color.empty()) {
        InputEvent e;
        e.type = InputEvent::Type::PaletteColor;
        e.mode = index;
        e.color = std::string(color);
        out.push_back(e);
      }
    }
  }
  return end + len;
}

std::size_t InputDecoder::DecodeApc(std::string_view s, bool final, std::vector<InputEvent>& out) {
  // ESC _ G keys ; message ESC \ : the answer to a graphics command.
  StringEnd found = FindStringEnd(s, final, false);
  if (found.text == 0) return found.length;
  std::string_view text = s.substr(3, found.text - 3);
  std::size_t semi = text.find(';');
  if (semi == std::string_view::npos) return found.length;
  std::string_view keys = text.substr(0, semi);
  InputEvent e;
  e.type = InputEvent::Type::GraphicsAnswer;
  e.value = text.substr(semi + 1) == "OK" ? 1 : 0;
  for (;;) {
    std::size_t comma = keys.find(',');
    std::string_view key = keys.substr(0, comma);
    if (key.starts_with("i=") && key.size() > 2) {
      int id = 0;
      for (char ch : key.substr(2)) {
        if (ch < '0' || ch > '9') { id = 0; break; }
        id = static_cast<int>(std::min<long long>(static_cast<long long>(id) * 10 + (ch - '0'), 1LL << 30));
      }
      e.mode = id;
    }
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  out.push_back(e);
  return found.length;
}

std::size_t InputDecoder::DecodeSs3(std::string_view s, bool final, bool alt,
                                    std::vector<InputEvent>& out) {
  Mods altMod = alt ? ModAlt : ModNone;
  std::size_t i = 2;
  int number = 0;
  bool haveNumber = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (s[i] == ';') { number = 0; haveNumber = false; }
    else { number = std::min(number * 10 + (s[i] - '0'), 1000); haveNumber = true; }
    ++i;
    if (i > 8) {  // no key looks like this: skipped to its end
      skipping_ = true;
      return i;
    }
  }
  if (i == s.size()) {
    if (!final) return 0;
    if (i == 2) { PushKey(out, HostKey::O, ModAlt | ModShift); return 2; }
    return i;
  }
  auto f = static_cast<unsigned char>(s[i]);
  if (f < 0x40 || f > 0x7E) {
    if (i == 2) { PushKey(out, HostKey::O, ModAlt | ModShift); return 2; }
    return i;  // malformed: dropped up to the stray byte
  }
  Mods mods = static_cast<Mods>((haveNumber ? ModsFromParam(number) : Mods{ModNone}) | altMod);
  HostKey key = HostKey::None;
  switch (f) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'E':
      key = CursorKeyOfFinal(f);
      break;
    case 'M': key = HostKey::KeypadEnter; break;
    case 'a': key = HostKey::Up; mods |= ModCtrl; break;    // rxvt
    case 'b': key = HostKey::Down; mods |= ModCtrl; break;
    case 'c': key = HostKey::Right; mods |= ModCtrl; break;
    case 'd': key = HostKey::Left; mods |= ModCtrl; break;
    case 'j': key = HostKey::KeypadMultiply; break;
    case 'k': key = HostKey::KeypadPlus; break;
    case 'm': key = HostKey::KeypadMinus; break;
    case 'n': key = HostKey::KeypadPeriod; break;
    case 'o': key = HostKey::KeypadDivide; break;
    default:
      if (f >= 'P' && f <= 'Y') key = FunctionKey(f - 'P' + 1);  // P..S everywhere, T..Y PuTTY's VT100+ mode
      else if (f >= 'p' && f <= 'y') key = KeypadKey(f - 'p');
      break;
  }
  if (key != HostKey::None) PushKey(out, key, mods);
  return i + 1;
}

std::size_t InputDecoder::DecodeCsi(std::string_view s, bool final, bool alt,
                                    std::vector<InputEvent>& out) {
  Mods altMod = alt ? ModAlt : ModNone;
  std::size_t n = s.size();
  if (n == 2) {
    if (!final) return 0;
    PushKey(out, HostKey::LeftBracket, ModAlt);
    return 2;
  }
  if (s[2] == '[') {  // the Linux console's F1..F5
    if (n < 4) return final ? n : 0;
    char c = s[3];
    if (c >= 'A' && c <= 'E') {
      PushKey(out, FunctionKey(c - 'A' + 1), altMod);
      return 4;
    }
    return c >= 0x40 && c <= 0x7E ? 4 : 3;
  }

  CsiSequence seq = ScanCsi(s, final);
  switch (seq.status) {
    case CsiSequence::Status::Incomplete: return final ? n : 0;
    case CsiSequence::Status::Broken: return seq.length;
    case CsiSequence::Status::TooLong: skipping_ = true; return seq.length;
    case CsiSequence::Status::Complete: break;
  }
  if (seq.finalByte == 'M' && seq.privateByte == 0 && seq.params.count == 0 && seq.intermediate == 0) {
    return DecodeX10Mouse(s, seq.length, final, out);
  }
  if (seq.privateByte == '<') {
    DecodeSgrMouse(seq, out);
  } else if (seq.privateByte == '?' || (seq.finalByte == 't' && seq.privateByte == 0 && seq.intermediate == 0)) {
    DecodeReport(seq, out);
  } else if (seq.privateByte == 0 && seq.intermediate == 0) {
    DecodeCsiKey(seq, altMod, out);
  }
  return seq.length;
}

CsiSequence ScanCsi(std::string_view s, bool final) {
  CsiSequence seq;
  CsiParams& p = seq.params;
  for (auto& param : p.v) param.fill(-1);
  std::size_t n = s.size();
  std::size_t i = 2;
  if (i < n && s[i] >= '<' && s[i] <= '?') seq.privateByte = s[i++];
  bool inParam = false;
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= '0' && b <= '9') {
      if (!inParam) {
        if (p.count < CsiParams::MaxParams) ++p.count;
        p.sub = 0;
        inParam = true;
      }
      int& v = p.v[p.count - 1][p.sub];
      p.given[p.count - 1] = true;
      v = std::min((v < 0 ? 0 : v) * 10 + (b - '0'), 10'000'000);
    } else if (b == ';') {
      if (!inParam && p.count < CsiParams::MaxParams) ++p.count;  // an empty parameter
      inParam = false;
    } else if (b == ':') {
      if (!inParam) {
        if (p.count < CsiParams::MaxParams) ++p.count;
        inParam = true;
      }
      if (p.sub + 1 < CsiParams::MaxSub) ++p.sub;
      p.v[p.count - 1][p.sub] = 0;
    } else if (b >= 0x3C && b <= 0x3F) {
      // parameter bytes of no meaning here: kept as part of the sequence
    } else if (b == '$' && seq.privateByte == 0 && p.count == 1 && seq.intermediate == 0 &&
               (i + 1 == n || static_cast<unsigned char>(s[i + 1]) < 0x20 ||
                static_cast<unsigned char>(s[i + 1]) > 0x7E)) {
      // rxvt's Shift form of the ~ keys (CSI n $) has no final byte of its
      // own; followed by more of a sequence, '$' is an intermediate (CSI n $ y).
      if (i + 1 == n && !final) return seq;
      seq.finalByte = '$';
      seq.length = i + 1;
      seq.status = CsiSequence::Status::Complete;
      return seq;
    } else if (b >= 0x20 && b <= 0x2F) {
      seq.intermediate = static_cast<char>(b);
    } else if (b >= 0x40 && b <= 0x7E) {
      seq.finalByte = static_cast<char>(b);
      seq.length = i + 1;
      seq.status = CsiSequence::Status::Complete;
      return seq;
    } else {
      // A stray byte ends a broken sequence: dropped, the byte decoded afresh.
      seq.status = CsiSequence::Status::Broken;
      seq.length = i;
      return seq;
    }
    ++i;
    if (i >= MaxSequence) {
      seq.status = CsiSequence::Status::TooLong;
      seq.length = i;
      return seq;
    }
  }
  return seq;
}

// X10 mouse report: CSI M and three raw bytes.
std::size_t InputDecoder::DecodeX10Mouse(std::string_view s, std::size_t start, bool final,
                                         std::vector<InputEvent>& out) {
  std::size_t n = s.size();
  if (n < start + 3) return final ? n : 0;
  int b = static_cast<unsigned char>(s[start]) - 32;
  int x = static_cast<unsigned char>(s[start + 1]) - 32;
  int y = static_cast<unsigned char>(s[start + 2]) - 32;
  if (b >= 0 && x >= 1 && y >= 1 && !(b & 64)) {
    int base = b & 3;
    if (base == 3) {
      buttons_ = 0;  // X10 reports a release without saying which button
    } else {
      buttons_ |= ButtonBit(base);
    }
    PushMouse(out, x - 1, y - 1, buttons_);
  }
  return start + 3;
}

// SGR mouse report: CSI < b ; x ; y M for a press or motion, m for a release.
void InputDecoder::DecodeSgrMouse(const CsiSequence& seq, std::vector<InputEvent>& out) {
  const CsiParams& p = seq.params;
  if ((seq.finalByte != 'M' && seq.finalByte != 'm') || p.count < 3 || seq.intermediate != 0) return;
  int b = p.Get(0), x = p.Get(1), y = p.Get(2);
  if (b & (64 | 128)) return;  // wheel and extra buttons: nothing the driver knows
  int base = b & 3;
  if (seq.finalByte == 'm') {
    buttons_ = base == 3 ? 0 : static_cast<std::uint8_t>(buttons_ & ~ButtonBit(base));
  } else if (base == 3) {
    buttons_ = 0;  // motion with no button held
  } else {
    buttons_ |= ButtonBit(base);
  }
  PushMouse(out, std::max(x, 1) - 1, std::max(y, 1) - 1, buttons_);
}

}  // namespace pc::terminal
