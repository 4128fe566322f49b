/*
 * Turns text with escape sequences into a picture of character cells, playing it as a console
 * would: a cursor moves over rows that come into being as they are written. ReadAnsi starts with
 * an empty picture and has an Interpreter run through the bytes once. Plain bytes go to Put; an
 * ESC goes to Escape, which finds the sequence's end and passes those that begin with ESC[ to
 * Dispatch. What cannot be followed is tallied on the way and told in the notes after the run,
 * while a picture that grows or erases beyond its bounds ends the reading with InputError.
 */
#include "tools/gyfconv/ansi_reader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/vga_palette.h"
#include "tools/gyfconv/ansi_colours.h"

namespace gyfconv {
namespace {

// Exactly `digits` digits, zeros in front; higher digits of a larger value are dropped. Hex(0x1B,
// 2) is "1B", Hex(0x41, 4) is "0041".
std::string Hex(unsigned value, int digits) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = Digits[value & 15];
  return text;
}

// A sequence as a person would write it: "ESC[?7h".
std::string Shown(std::span<const Byte> bytes) {
  std::string text;
  for (Byte b : bytes) {
    if (b == 0x1B) {
      text += "ESC";
    } else if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      text += "\\x" + Hex(b, 2);
    }
  }
  return text;
}

// A count of one kind of thing not followed, with the first of them.
struct Tally {
  std::size_t count = 0;
  std::string first;
  void Add(const std::string& what) {
    if (count++ == 0) first = what;
  }
};

// "3 escape sequences ... were skipped (the first: ...)".
void SayTally(Notes& notes, const Tally& tally, const char* one, const char* many, const char* more = "") {
  if (tally.count > 0) notes.Add(Count(tally.count, one, many) + more + " (the first: " + tally.first + ")");
}

// The cursor may stand on rows the picture does not have yet, and even on row maxRows_, one past
// the last allowed; only writing there is an error. The colours are kept as the codes chose them,
// and Attr and Rgb combine them anew for each cell, so bold and reverse can be taken back.
class Interpreter {
 public:
  Interpreter(TextPicture& picture, TextEncoding encoding)
      : picture_(picture),
        deferredWrap_(encoding == TextEncoding::Utf8),
        utf8_(encoding == TextEncoding::Utf8),
        maxRows_(static_cast<int>(MaxCells / static_cast<std::size_t>(picture.width))) {}

  void Run(std::span<const Byte> text);
  void Summarise(Notes& notes) const;
  bool SawBrightBackground() const { return brightPaper_; }

 private:
  TextPicture& picture_;
  const bool deferredWrap_;
  const bool utf8_;
  const int maxRows_;
  int col_ = 0, row_ = 0;
  // One saved place, shared by ESC 7/8 and ESC[s/u. A restore without a save goes to the top left.
  int savedCol_ = 0, savedRow_ = 0;
  // Set while the cursor rests on the last column with a character just written there: the next
  // Put wraps first, and a cursor movement cancels the wrap.
  bool pendingWrap_ = false;
  int ink_ = 7, paper_ = 0;  // colour numbers 0..15 as the SGR codes chose them
  // NoRgb means that the colour number alone says it all.
  Rgb24 inkRgb_ = NoRgb, paperRgb_ = NoRgb;  // 24-bit colours beside them, when given
  bool bold_ = false, blink_ = false, reverse_ = false;
  bool brightPaper_ = false;
  std::size_t erased_ = 0;
  // Counted over the whole run, a cell erased twice counting twice: sixteen full clears of the
  // largest picture allowed.
  static constexpr std::size_t EraseBudget = 16 * MaxCells;
  Tally skipped_, noRoom_, lacking_, notUtf8_, broken_, long_;
  std::optional<std::size_t> unfinished_;  // the byte the sequence the text ends in begins at

  Byte Attr();
  CellRgb Rgb() const { return reverse_ ? CellRgb{paperRgb_, inkRgb_} : CellRgb{inkRgb_, paperRgb_}; }
  // Checks nothing: the row must exist already and the column be within the width.
  void Paint(int col, int row, TextCell cell) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width) + static_cast<std::size_t>(col);
    picture_.cells[at] = cell;
    picture_.SetRgb(at, Rgb());
  }
  void Put(Byte ch);
  void Fill(int row, int from, int to);  // columns from..to inclusive, rows that exist
  void NewLine();
  std::size_t Escape(std::span<const Byte> text, std::size_t at);
  void Dispatch(std::span<const Byte> sequence, std::string_view params, Byte final, std::size_t at);
  void Sgr(const std::vector<int>& params, std::span<const Byte> sequence);
  int Colour(const std::vector<int>& params, std::size_t& i, Rgb24& rgb);
  void TrueColour(const std::vector<int>& params);
  void EraseDisplay(int mode);
  void EraseLine(int mode);
  void MoveTo(int col, int row) {
    col_ = std::clamp(col, 0, picture_.width - 1);
    // The upper bound is maxRows_, not maxRows_ - 1, so that a cursor sent too far down stays past
    // the end and Put can refuse it, instead of drawing over the last row.
    row_ = std::clamp(row, 0, maxRows_);
    pendingWrap_ = false;
  }
};

Byte Interpreter::Attr() {
  int ink = ink_ | (bold_ ? 8 : 0);
  int paper = paper_;
  // Reverse swaps only the low three bits; the brightness bits stay with ink and paper. Bold ink 7
  // on paper 1 is 15 on 1, and becomes 9 on 7: attribute 79h.
  if (reverse_) {
    const int swappedInk = (ink & 8) | (paper & 7);
    paper = (paper & 8) | (ink & 7);
    ink = swappedInk;
  }
  // Bit 7 of the attribute stands for blink and for a bright background alike, so the byte cannot
  // tell them apart. This flag, once set, stays, and has ReadAnsi mark the picture as ice.
  if (paper & 8) brightPaper_ = true;
  return static_cast<Byte>((ink & 0x0F) | ((paper & 7) << 4) | ((blink_ || (paper & 8)) ? 0x80 : 0));
}

void Interpreter::Put(Byte ch) {
  // The wrap owed from the last column comes before the row check, as it may itself lead past the
  // last row.
  if (pendingWrap_) {
    col_ = 0;
    row_ = std::min(row_ + 1, maxRows_);
    pendingWrap_ = false;
  }
  // Checked at the write, not at the move: line feeds past the limit do no harm while no character
  // follows them.
  if (row_ >= maxRows_) {
    throw InputError("it grows past " + std::to_string(maxRows_) + " rows, more than gyfconv takes");
  }
  picture_.EnsureRows(row_ + 1);
  Paint(col_, row_, {ch, Attr()});
  // With 80 columns, a write at column 79 ends the row. Without the deferred wrap the cursor goes
  // to the next row at once, so a CR LF after 80 characters leaves an empty row; with it, the same
  // CR LF only ends the full row.
  if (++col_ < picture_.width) return;
  if (deferredWrap_) {
    col_ = picture_.width - 1;
    pendingWrap_ = true;
  } else {
    col_ = 0;
    row_ = std::min(row_ + 1, maxRows_);
  }
}

void Interpreter::NewLine() {
  // A line feed alone also returns to column 0. Dropping the pending wrap keeps a full row from
  // being ended twice.
  col_ = 0;
  row_ = std::min(row_ + 1, maxRows_);
  pendingWrap_ = false;
}

void Interpreter::Fill(int row, int from, int to) {
  // Erasing does not add rows here; EraseLine adds its own before the call.
  if (row >= picture_.height) return;
  const TextCell blank{' ', Attr()};
  const int first = std::max(from, 0), last = std::min(to, picture_.width - 1);
  // A few bytes can erase a whole tall picture; without a bound, a file of
  // nothing else would take hours.
  erased_ += static_cast<std::size_t>(std::max(last - first + 1, 0));
  if (erased_ > EraseBudget) {
    throw InputError("it erases more than " + std::to_string(EraseBudget) + " cells, which no picture needs");
  }
  for (int c = first; c <= last; ++c) Paint(c, row, blank);
}

void Interpreter::EraseDisplay(int mode) {
  const int last = picture_.width - 1;
  // Both parts of the screen include the cursor's cell. Rows below the picture's height are not
  // made, and an unknown mode does nothing.
  if (mode == 0) {
    Fill(row_, col_, last);
    for (int r = row_ + 1; r < picture_.height; ++r) Fill(r, 0, last);
  } else if (mode == 1) {
    for (int r = 0; r < std::min(row_, picture_.height); ++r) Fill(r, 0, last);
    Fill(row_, 0, col_);
  } else if (mode == 2) {
    for (int r = 0; r < picture_.height; ++r) Fill(r, 0, last);
    MoveTo(0, 0);  // as DOS's console driver does
  }
}

void Interpreter::EraseLine(int mode) {
  // Erasing paints the background, so it makes the row part of the picture.
  if (row_ >= maxRows_) return;
  picture_.EnsureRows(row_ + 1);
  if (mode == 0) Fill(row_, col_, picture_.width - 1);
  if (mode == 1) Fill(row_, 0, col_);
  if (mode == 2) Fill(row_, 0, picture_.width - 1);
}

void Interpreter::Run(std::span<const Byte> text) {
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Byte b = text[pos];
    // 1Ah is DOS's end-of-text mark: whatever follows it is not drawn.
    if (b == 0x1A) break;
    switch (b) {
      case 0x1B:
        // Escape returns where to read on, always past the ESC, hence `continue` without the ++pos
        // below.
        pos = Escape(text, pos);
        continue;
      case '\r':
        col_ = 0;
        pendingWrap_ = false;
        break;
      case '\n':
        NewLine();
        break;
      case '\t':
        // Stops are at every eighth column, and the cells passed over keep what they hold. Column
        // 7 goes to 8, 8 to 16; in 80 columns, 75 would go to 80 and is held at 79.
        col_ = std::min(picture_.width - 1, (col_ / 8 + 1) * 8);
        pendingWrap_ = false;
        break;
      default:
        if (utf8_ && b >= 0x80) {
          const std::size_t at = pos;
          // Moves pos itself, and the loop relies on that for malformed bytes too, as the ++pos
          // below is skipped.
          const std::optional<char32_t> cp = pc::DecodeUtf8(view, pos);
          if (!cp) {
            notUtf8_.Add("at byte " + std::to_string(at));
            Put(b);
          } else if (const std::optional<Byte> ch = pc::UnicodeToCp437(*cp)) {
            Put(*ch);
          } else {
            lacking_.Add("U+" + Hex(static_cast<unsigned>(*cp), *cp > 0xFFFFF ? 6 : *cp > 0xFFFF ? 5 : 4) + " at byte " +
                         std::to_string(at));
            Put('?');
          }
          continue;
        }
        // Control codes not handled above come here as well and take a cell as CP437 characters.
        Put(b);
        break;
    }
    ++pos;
  }
}

// Reads the sequence whose ESC is at `at` and returns the position to go on from. On a break that
// is the offending byte itself, so Run sees it next: in ESC ESC[1m the first ESC is broken off and
// the second begins a sequence of its own.
std::size_t Interpreter::Escape(std::span<const Byte> text, std::size_t at) {
  // The text ends first (at its end, or at 1Ah, where Run stops): what
  // stands before the sequence is the picture.
  const auto unfinished = [&](std::size_t end) {
    unfinished_ = at;
    return end;
  };
  // A byte that cannot stand in a sequence breaks it off: it is read as text.
  const auto broken = [&](std::size_t end) {
    broken_.Add(Shown(text.subspan(at, end - at)) + " at byte " + std::to_string(at) + ", by " + Hex(text[end], 2) +
                "h at byte " + std::to_string(end));
    return end;
  };
  if (at + 1 >= text.size()) return unfinished(text.size());
  const Byte kind = text[at + 1];
  // Returns the position of the 1Ah, not the one after, so that Run meets it and stops.
  if (kind == 0x1A) return unfinished(at + 1);
  if (kind < 0x20 || kind >= 0x80) return broken(at + 1);
  if (kind == '7' || kind == '8') {
    if (kind == '7') {
      savedCol_ = col_, savedRow_ = row_;
    } else {
      MoveTo(savedCol_, savedRow_);
    }
    return at + 2;
  }
  // The search starts on `kind` itself: ESC c ends right there, while ESC ( B passes over the "("
  // and ends at B.
  if (kind != '[') {
    // ESC, intermediate bytes (20h-2Fh) and a final byte: character set
    // choices and the like, none of which a text page has.
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
    if (end >= text.size()) return unfinished(text.size());
    if (text[end] == 0x1A) return unfinished(end);
    if (text[end] < 0x30 || text[end] > 0x7E) return broken(end);
    skipped_.Add(Shown(text.subspan(at, end + 1 - at)) + " at byte " + std::to_string(at));
    return end + 1;
  }
  for (std::size_t i = at + 2; i < text.size(); ++i) {
    const Byte c = text[i];
    if (c >= 0x40 && c <= 0x7E) {
      const std::span<const Byte> sequence = text.subspan(at, i + 1 - at);
      // Length is only noted; the sequence is carried out like a shorter one.
      if (sequence.size() > MaxEscapeBytes) long_.Add(std::to_string(sequence.size()) + " bytes at byte " + std::to_string(at));
      // Without the ESC[ in front and the final byte: "1;31" of ESC[1;31m.
      const std::string_view params(reinterpret_cast<const char*>(text.data() + at + 2), i - at - 2);
      Dispatch(sequence, params, c, at);
      return i + 1;
    }
    if (c == 0x1A) return unfinished(i);
    if (c < 0x20 || c > 0x3F) return broken(i);
  }
  return unfinished(text.size());
}

void Interpreter::Dispatch(std::span<const Byte> sequence, std::string_view params, Byte final, std::size_t at) {
  const auto skip = [&] { skipped_.Add(Shown(sequence) + " at byte " + std::to_string(at)); };
  // Private markers and intermediate bytes change what a final byte means, so ESC[?7h is skipped
  // whole rather than read as ESC[7h.
  const bool plain = params.find_first_not_of("0123456789;:") == std::string_view::npos;
  std::vector<int> values;
  if (plain && !params.empty()) {
    // -1 marks a parameter left empty: "5;;3" gives 5, -1, 3.
    int value = -1;
    for (char c : params) {
      if (c == ';' || c == ':') {
        values.push_back(value);
        value = -1;
      } else {
        // The cap keeps a long run of digits from overflowing the int.
        value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 65535);
      }
    }
    values.push_back(value);
  }
  // Missing, empty and zero all take the default, so ESC[A and ESC[0A both move up one row.
  const auto n = [&](std::size_t i, int otherwise) {
    return i < values.size() && values[i] > 0 ? values[i] : otherwise;
  };
  if (!plain) {
    skip();
    return;
  }
  switch (final) {
    case 'A': MoveTo(col_, row_ - n(0, 1)); break;
    case 'B': MoveTo(col_, row_ + n(0, 1)); break;
    case 'C': MoveTo(col_ + n(0, 1), row_); break;
    case 'D': MoveTo(col_ - n(0, 1), row_); break;
    case 'E': MoveTo(0, row_ + n(0, 1)); break;
    case 'F': MoveTo(0, row_ - n(0, 1)); break;
    case 'G': MoveTo(n(0, 1) - 1, row_); break;
    case 'H':
    // The row comes first in the sequence and both count from 1: ESC[5;10H is column 9, row 4
    // here.
    case 'f': MoveTo(n(1, 1) - 1, n(0, 1) - 1); break;
    case 'J': EraseDisplay(values.empty() ? 0 : std::max(values[0], 0)); break;
    case 'K': EraseLine(values.empty() ? 0 : std::max(values[0], 0)); break;
    case 'm': Sgr(values, sequence); break;
    case 's': savedCol_ = col_, savedRow_ = row_; break;
    case 'u': MoveTo(savedCol_, savedRow_); break;
    case 't':
      // TrueColour reads params[1] to [3] without a check, so exactly four values are needed.
      if (values.size() == 4 && (values[0] == 0 || values[0] == 1)) {
        TrueColour(values);
      } else {
        skip();
      }
      break;
    default: skip(); break;
  }
}

// ESC[0;R;G;Bt for the background, ESC[1;R;G;Bt for the foreground, as 24-bit
// art drawn in PabloDraw has them.
void Interpreter::TrueColour(const std::vector<int>& params) {
  const int r = std::clamp(params[1], 0, 255), g = std::clamp(params[2], 0, 255), b = std::clamp(params[3], 0, 255);
  bool exact = false;
  const int colour = NearestVgaColour(r, g, b, exact);
  // The nearest colour number is kept in either case, for the attribute; the RGB goes beside it
  // only when the number does not give it exactly.
  const Rgb24 rgb = exact ? NoRgb : PackRgb(r, g, b);
  if (params[0] == 1) {
    ink_ = colour, inkRgb_ = rgb;
  } else {
    paper_ = colour, paperRgb_ = rgb;
  }
}

// Returns the colour number and leaves i on the last parameter used, so that Sgr's ++i reaches the
// next attribute: in 38;5;196;1 it moves from 0 to 2 and the bold at 3 is still read. Returns -1
// when the form is unknown or cut short.
int Interpreter::Colour(const std::vector<int>& params, std::size_t& i, Rgb24& rgb) {
  // 38;5;N or 38;2;R;G;B (and the same after 48): i stands on the 38.
  const auto at = [&](std::size_t k) { return k < params.size() ? std::max(params[k], 0) : -1; };
  int r = 0, g = 0, b = 0;
  if (at(i + 1) == 5 && at(i + 2) >= 0) {
    const int index = std::min(at(i + 2), 255);
    i += 2;
    if (index < 16) return pc::AnsiColorIndex(index);
    Xterm256Rgb(index, r, g, b);
  } else if (at(i + 1) == 2 && at(i + 4) >= 0) {
    r = std::min(at(i + 2), 255), g = std::min(at(i + 3), 255), b = std::min(at(i + 4), 255);
    i += 4;
  } else {
    // The rest is given up, since its numbers would be misread as attributes: the 5 of a bare 38;5
    // would turn on blink.
    i = params.size();
    return -1;
  }
  bool exact = false;
  const int colour = NearestVgaColour(r, g, b, exact);
  rgb = exact ? NoRgb : PackRgb(r, g, b);
  return colour;
}

void Interpreter::Sgr(const std::vector<int>& params, std::span<const Byte> sequence) {
  if (params.empty()) {
    ink_ = 7, paper_ = 0, bold_ = blink_ = reverse_ = false;
    inkRgb_ = paperRgb_ = NoRgb;
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // An empty parameter counts as 0, a reset: ESC[;1m resets, then sets bold.
    const int p = std::max(params[i], 0);
    // A new colour drops the old 24-bit value first, or that would still be stored with the cell.
    // 38 and 48 are in these ranges too; their branch below sets a new one if needed.
    if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) inkRgb_ = NoRgb;
    if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107)) paperRgb_ = NoRgb;
    if (p == 0) {
      ink_ = 7, paper_ = 0, bold_ = blink_ = reverse_ = false;
      inkRgb_ = paperRgb_ = NoRgb;
    } else if (p == 1) {
      // Kept apart from ink_, so that bold outlasts a change of colour: 1;31;32 ends in bright
      // green.
      bold_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 5 || p == 6) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p >= 30 && p <= 37) {
      ink_ = pc::AnsiColorIndex(p - 30);
    } else if (p == 39) {
      ink_ = 7;
    } else if (p >= 40 && p <= 47) {
      paper_ = pc::AnsiColorIndex(p - 40);
    } else if (p == 49) {
      paper_ = 0;
    } else if (p >= 90 && p <= 97) {
      // Here the brightness is part of the colour number, so 22 does not take it away.
      ink_ = 8 | pc::AnsiColorIndex(p - 90);
    } else if (p >= 100 && p <= 107) {
      paper_ = 8 | pc::AnsiColorIndex(p - 100);
    } else if (p == 38 || p == 48) {
      Rgb24 rgb = NoRgb;
      const int colour = Colour(params, i, rgb);
      if (colour < 0) {
        noRoom_.Add(Shown(sequence));
      } else if (p == 38) {
        ink_ = colour, inkRgb_ = rgb;
      } else {
        paper_ = colour, paperRgb_ = rgb;
      }
    } else {
      // Counted by attribute, not by sequence: the known ones beside it still take effect.
      noRoom_.Add(std::to_string(p));
    }
  }
}

void Interpreter::Summarise(Notes& notes) const {
  if (unfinished_) {
    notes.Add("the text ends inside the escape sequence at byte " + std::to_string(*unfinished_) +
              ", which never ends: what stands before it is converted");
  }
  SayTally(notes, broken_, "escape sequence broken off by a byte that cannot stand in one was left out",
           "escape sequences broken off by a byte that cannot stand in one were left out",
           ", and that byte read as text");
  if (long_.count > 0) {
    notes.Add(Count(long_.count, "escape sequence", "escape sequences") + " longer than " +
              std::to_string(MaxEscapeBytes) + " bytes, which no art needs, " + (long_.count == 1 ? "was" : "were") +
              " followed all the same (the first: " + long_.first + ")");
  }
  SayTally(notes, skipped_, "escape sequence that gyfconv does not follow was skipped",
           "escape sequences that gyfconv does not follow were skipped");
  SayTally(notes, noRoom_, "SGR attribute that a text cell has no room for was left out",
           "SGR attributes that a text cell has no room for were left out");
  if (lacking_.count > 0) {
    notes.Add(Count(lacking_.count, "character", "characters") + " that CP437 lacks became '?' (the first: " +
              lacking_.first + ")");
  }
  if (notUtf8_.count > 0) {
    notes.Add(Count(notUtf8_.count, "byte that is no UTF-8 was read as CP437", "bytes that are no UTF-8 were read as CP437") +
              " (the first " + notUtf8_.first + ")");
  }
}

}  // namespace

// Throws InputError when the text passes a bound or leaves no row at all; the notes are added only
// once the run has come through.
TextPicture ReadAnsi(std::span<const Byte> text, const SauceLayout& layout, TextEncoding encoding, Notes& notes) {
  const int cols = layout.columns.value_or(ScreenCols);
  TextPicture picture(cols, 0);
  Interpreter interpreter(picture, encoding);
  interpreter.Run(text);
  interpreter.Summarise(notes);
  // The record's line count holds rows the text left blank at its end.
  if (layout.rows && *layout.rows > picture.height &&
      static_cast<std::size_t>(*layout.rows) * static_cast<std::size_t>(cols) <= MaxCells) {
    // Only ever adds rows. A count that would pass MaxCells is ignored, not refused.
    picture.EnsureRows(*layout.rows);
  }
  // Reached with text of nothing but colours and movements, say, when the record gave no usable
  // line count either.
  if (picture.height == 0) throw InputError("its text writes no cell");
  picture.ice = layout.ice || interpreter.SawBrightBackground();
  return picture;
}

}  // namespace gyfconv
