/*
 * Converts between CP437 bytes, Unicode code points and UTF-8, one character or a whole string at
 * a time. One glyph table serves both byte-to-code-point forms, which differ only at 00h and FFh.
 * The way back searches a sorted table built from the name form plus the look-alikes. The string
 * functions chain the two steps: byte to code point to UTF-8, or UTF-8 to code point to byte,
 * where the first failure ends the conversion.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

// The display form, byte by byte.
constexpr std::array<char16_t, 256> DisplayGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8h
};

// Code points of other tables for glyphs that CP437 has under another code
// point: Greek letters against their symbol twins, the triangle pointers, dots.
constexpr std::pair<char32_t, Byte> LookAlikes[] = {
    {0x03B2, 0xE1},  // β  for ß
    {0x2211, 0xE4},  // ∑  for Σ
    {0x03BC, 0xE6},  // μ  for µ
    {0x2126, 0xEA},  // Ω (ohm) for Ω
    {0x2205, 0xED},  // ∅  for φ
    {0x03D5, 0xED},  // ϕ  for φ
    {0x2208, 0xEE},  // ∈  for ε
    {0x22C5, 0xFA},  // ⋅ (dot operator) for ·
    {0x25B6, 0x10},  // ▶  for ►
    {0x25C0, 0x11},  // ◀  for ◄
};

// The name form gives 256 distinct code points and the look-alikes repeat none of them, so each
// key occurs once and a lookup has one answer. A look-alike added later must keep to that.
struct ReverseTable {
  std::array<std::pair<char32_t, Byte>, 256 + std::size(LookAlikes)> entries{};

  ReverseTable() {
    std::size_t n = 0;
    for (int b = 0; b < 256; ++b) {
      entries[n++] = {Cp437ToUnicodeName(static_cast<Byte>(b)), static_cast<Byte>(b)};
    }
    for (const auto& e : LookAlikes) entries[n++] = e;
    // Pairs sort by code point first, the order the binary search in UnicodeToCp437 relies on.
    std::sort(entries.begin(), entries.end());
  }
};

}  // namespace

char32_t Cp437ToUnicode(Byte ch) { return DisplayGlyphs[ch]; }

// 00h and FFh must leave the glyph table here: it shows both as U+0020, which would read back as
// 20h.
char32_t Cp437ToUnicodeName(Byte ch) {
  if (ch == 0x00) return 0x0000;
  if (ch == 0xFF) return 0x00A0;
  return DisplayGlyphs[ch];
}

std::optional<Byte> UnicodeToCp437(char32_t cp) {
  // ASCII, controls included, is itself: typed control characters and text
  // that never went through the glyph table come back unchanged.
  if (cp < 0x80) return static_cast<Byte>(cp);
  // Built on the first call that gets past ASCII, then kept for the rest of the run.
  static const ReverseTable table;
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), cp,
                             [](const std::pair<char32_t, Byte>& e, char32_t v) { return e.first < v; });
  // The search stops at the first key not below `cp`, which may be a larger one, so equality still
  // has to be checked.
  if (it == table.entries.end() || it->first != cp) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so U+FFFD goes out as an ordinary three-byte sequence.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+2592, for example, goes out as E2 96 92: the top 4 bits, then 6 and 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  // Plain char may be signed; without the cast, bytes from 80h up would turn negative and fail the
  // comparisons below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length;
  char32_t cp;
  // The smallest code point that needs this length; anything below it is an overlong form.
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    // A continuation byte (80h..BFh) or F8h..FFh cannot start a sequence.
    ++pos;
    return std::nullopt;
  }
  // Checked before any continuation byte is read, so the loop stays inside `text`.
  if (text.size() - pos < length) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is tried next as a lead of
      // its own.
      ++pos;
      return std::nullopt;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // C0 80 decodes to 0, below its least of 80h, and is refused; F4 90 80 80 gives 110000h, past
  // the last code point.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return cp;
}

std::string Cp437ToUtf8(std::string_view bytes, Cp437Form form) {
  std::string out;
  // A minimum only: bytes outside ASCII grow to two or three, as B1h does.
  out.reserve(bytes.size());
  for (char c : bytes) {
    Byte b = static_cast<Byte>(c);
    AppendUtf8(out, form == Cp437Form::Display ? Cp437ToUnicode(b) : Cp437ToUnicodeName(b));
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Enough for the whole result, since every code point takes at least one byte of input and
  // yields exactly one.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    auto cp = DecodeUtf8(utf8, pos);
    // `pos` is short of the end here, so nullopt can only mean a bad sequence; what was converted
    // so far is dropped.
    if (!cp) return std::nullopt;
    auto b = UnicodeToCp437(*cp);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace pc
