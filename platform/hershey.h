// Stroked fonts from Hershey glyph files (.jhf), and the Gothic font built
// into the graphics library.
//
// A .jhf record is a 5-column glyph number, a 3-column count of coordinate
// pairs, then that many pairs of characters (the first pair the left and
// right margins), each character being a coordinate offset from 'R'; the pair
// " R" lifts the pen. A record may continue on following lines. Y grows
// downwards.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::hershey {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct ParsedGlyph {
  int number = 0;          // as written in the file (often a placeholder)
  int left = 0, right = 0; // margins
  std::vector<std::vector<Point>> strokes;  // each a polyline of at least one point
};

struct ParseResult {
  std::vector<ParsedGlyph> glyphs;
  std::string error;  // empty when the whole text parsed; else "line N: ..."
};

// Parses a whole .jhf text. Blank lines between records are skipped.
ParseResult ParseJhf(std::string_view text);

// A font as compiled into the program: glyphs for consecutive character codes
// from `firstChar`, their points in one array.
struct FontPoint {
  std::int8_t x, y;
  std::uint8_t penDown;  // 0: this point starts a new stroke
};

struct FontGlyph {
  std::int8_t left, right;       // margins
  std::int8_t inkLeft, inkRight; // smallest and largest x of the ink; both 0 without ink
  std::uint16_t first, count;    // range in `points`
};

struct Font {
  const FontGlyph* glyphs;
  unsigned glyphCount;
  const FontPoint* points;
  unsigned firstChar;
  int capTop;    // y of the top of the capitals: the top of a line of text
  int baseline;  // y on which the capitals stand
  int bottom;    // lowest y of any glyph
};

// The Gothic (English) font, generated at build time from gothiceng.jhf.
extern const Font GothicFontData;

}  // namespace pc::hershey
