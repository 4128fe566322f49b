// Code page 437, the PC's character set, and its Unicode forms; UTF-8
// encoding and decoding.
//
// Two forms map a byte to a code point:
// - the display form shows what the screen shows: 01h..1Fh and 7Fh are their
//   glyphs (smileys, card suits, arrows, the house), and 00h and FFh, which a
//   VGA draws empty, are plain spaces (U+0020), as is 20h;
// - the name form gives every byte its own code point, so that a file name or
//   a text that went to UTF-8 comes back byte for byte: 00h is U+0000, FFh is
//   U+00A0 (no-break space), everything else as in the display form.
// UnicodeToCp437 undoes the name form and accepts, besides, the ASCII control
// code points (U+0001..U+001F, U+007F as themselves) and a few look-alikes that
// other tables use for the same glyphs (U+03B2 for E1h, U+2211 for E4h, ...).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pc {

char32_t Cp437ToUnicode(Byte ch);       // display form
char32_t Cp437ToUnicodeName(Byte ch);   // name form
std::optional<Byte> UnicodeToCp437(char32_t cp);

// Appends the UTF-8 encoding of `cp`; a surrogate or a value beyond U+10FFFF
// becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes one code point of `text` at `pos` and moves `pos` past it. A
// malformed, overlong or truncated sequence, a surrogate or a value beyond
// U+10FFFF gives nullopt and moves `pos` one byte on, so a caller can skip it.
// At the end of `text` it gives nullopt and leaves `pos`.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

// Whole strings. Cp437ToUtf8 uses the name form unless told otherwise;
// Utf8ToCp437 gives nullopt when a sequence is malformed or a code point has no
// CP437 byte.
enum class Cp437Form : unsigned char { Display, Name };
std::string Cp437ToUtf8(std::string_view bytes, Cp437Form form = Cp437Form::Name);
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

}  // namespace pc
