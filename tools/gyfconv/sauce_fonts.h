// The fonts SAUCE records name, where they are at hand: the VGA's own 8x16
// ("IBM VGA") and 8x8 ("IBM VGA50", "IBM EGA43") glyphs, built in, and the
// code pages of Debian's console fonts (console-data) for "IBM VGA 850",
// "IBM EGA 865", "IBM VGA50 866" and the like.
#pragma once
#include <memory>
#include <string>

#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

// The folder of Debian's console fonts.
constexpr const char* ConsoleFontDir = "/usr/share/consolefonts";

struct SauceFontLookup {
  std::shared_ptr<const Font> font;  // none: the VGA's 8x16, or not at hand
  std::string missing;               // why a font named is not at hand; empty when it is
};

// Fonts are read once and shared, on every thread.
SauceFontLookup FindSauceFont(const std::string& name);

}  // namespace gyfconv
