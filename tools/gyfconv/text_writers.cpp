/*
 * Turns the cells of a picture into a byte stream of glyphs and SGR sequences. Both writers go row
 * by row, compare the colours a cell wants with those in force, and write only the difference. The
 * ANSI writer carries that state across rows, while the UTF-8 writer starts afresh on each line.
 * Cells that cannot be written as they are get counted on the way and reported in one note at the
 * end.
 */
#include "tools/gyfconv/text_writers.h"

#include <optional>

#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace gyfconv {
namespace {

void AppendSgr(std::string& out, const std::vector<int>& params) {
  out += "\x1b[";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(params[i]);
  }
  out += 'm';
}

bool CarriedByAnsi(Byte ch) { return ch != 0x09 && ch != 0x0A && ch != 0x0D && ch != 0x1A && ch != 0x1B; }

// The colours a terminal line has in force: the ink and paper as colour
// numbers 0..15, and blink.
struct TerminalColours {
  // -1 equals no real colour number, so the first cell of a line differs in both and writes both.
  int ink = -1, paper = -1;
  bool blink = false;
  Rgb24 inkRgb = NoRgb, paperRgb = NoRgb;  // 24-bit colours, in 24-bit mode
  bool operator==(const TerminalColours&) const = default;
};

void PushColour(std::vector<int>& params, int colour, Rgb24 rgb, bool paper, TextColours mode) {
  if (mode == TextColours::TrueColour) {
    const Rgb24 c = rgb != NoRgb ? rgb : PackRgb(pc::VgaPalette[static_cast<std::size_t>(colour)]);
    params.insert(params.end(), {paper ? 48 : 38, 2, static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF),
                                 static_cast<int>(c & 0xFF)});
  } else {
    // Colour 12 as ink takes base 90 and, as VGA's red is 4 but ANSI's is 1, becomes 91; as paper
    // it becomes 101.
    const int base = paper ? (colour < 8 ? 40 : 100) : (colour < 8 ? 30 : 90);
    params.push_back(base + pc::AnsiColorIndex(colour & 7));
  }
}

}  // namespace

std::vector<Byte> WriteAnsi(const TextPicture& picture, bool lineEnds, Notes& notes) {
  std::string out = "\x1b[0m";
  // These match what the opening SGR 0 leaves in force and must stay in step with what is written.
  int ink = 7, paper = 0;
  bool bold = false, blink = false;
  std::size_t blanked = 0;
  for (int row = 0; row < picture.height; ++row) {
    int last = picture.width - 1;
    // Only exact blanks are cut: a space on blue stays. A row of nothing but blanks ends with
    // `last` at -1 and is written as a bare CR LF.
    if (row + 1 < picture.height) {
      while (last >= 0 && picture.At(last, row) == BlankCell) --last;
    }
    // A full row ends in the wrap its last glyph makes, unless every row is
    // to end in CR LF: then that glyph stands between a saved and a restored
    // position, which undoes the wrap (immediate, as on DOS and in art
    // viewers, or deferred, as in a terminal) before the line ends.
    const bool unwrap = lineEnds && last == picture.width - 1 && row + 1 < picture.height;
    for (int col = 0; col <= last; ++col) {
      if (unwrap && col == last) out += "\x1b[s";
      const TextCell cell = picture.At(col, row);
      const int wantInk = cell.attr & 7, wantPaper = (cell.attr >> 4) & 7;
      const bool wantBold = (cell.attr & 0x08) != 0, wantBlink = (cell.attr & 0x80) != 0;
      std::vector<int> params;
      // DOS's console driver knows no SGR 22 or 25: only a reset turns bold or blink off.
      if ((bold && !wantBold) || (blink && !wantBlink)) {
        params.push_back(0);
        // The reset drops the colours too, so the state returns to 7 on 0 and the tests below
        // write again what the cell still needs. Going from attribute 1Fh to 17h gives ESC[0;44m:
        // the ink is already 7, the blue paper is not.
        ink = 7, paper = 0, bold = blink = false;
      }
      if (wantBold && !bold) params.push_back(1);
      if (wantBlink && !blink) params.push_back(5);
      if (wantInk != ink) params.push_back(30 + pc::AnsiColorIndex(wantInk));
      if (wantPaper != paper) params.push_back(40 + pc::AnsiColorIndex(wantPaper));
      // An SGR without parameters would count as a reset, so none is written when nothing changed.
      if (!params.empty()) AppendSgr(out, params);
      ink = wantInk, paper = wantPaper, bold = wantBold, blink = wantBlink;
      if (CarriedByAnsi(cell.ch)) {
        out += static_cast<char>(cell.ch);
      } else {
        out += ' ';
        ++blanked;
      }
    }
    if (unwrap) out += "\x1b[u";
    if (last < picture.width - 1 || (lineEnds && row + 1 < picture.height)) out += "\r\n";
  }
  out += "\x1b[0m";
  if (blanked > 0) {
    notes.Add(Count(blanked, "cell holds", "cells hold") +
              " 09h, 0Ah, 0Dh, 1Ah or 1Bh, which ANSI cannot carry as glyphs: written as blanks in their colours");
  }
  return {out.begin(), out.end()};
}

std::string WriteUtf8Text(const TextPicture& picture, TextColours colours, Notes& notes) {
  std::string out;
  out.reserve(picture.cells.size() * (colours == TextColours::Plain ? 3 : 12));
  std::size_t nuls = 0, uncoloured = 0;
  for (int row = 0; row < picture.height; ++row) {
    TerminalColours have;  // nothing known at the start of a line
    for (int col = 0; col < picture.width; ++col) {
      const TextCell cell = picture.At(col, row);
      if (colours == TextColours::Plain) {
        uncoloured += cell.attr != BlankCell.attr;
      } else {
        const bool bit7 = (cell.attr & 0x80) != 0;
        // For attribute 9Eh the ink is 14; the paper is 9 without blink in an iCE picture,
        // otherwise 1 with blink.
        TerminalColours want{cell.attr & 0x0F, ((cell.attr >> 4) & 7) | (picture.ice && bit7 ? 8 : 0),
                             !picture.ice && bit7};
        if (colours == TextColours::TrueColour && !picture.rgb.empty()) {
          const CellRgb& own = picture.rgb[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) +
                                           static_cast<std::size_t>(col)];
          // A side left at NoRgb falls back to the palette value of its colour number in
          // PushColour.
          want.inkRgb = own.ink, want.paperRgb = own.paper;
        }
        if (want != have) {
          std::vector<int> params;
          if (have.ink < 0) {
            // A line's first cell resets whatever the terminal had in force; ink and paper then
            // follow in the same sequence.
            params.push_back(0);
          } else if (have.blink && !want.blink) {
            // Unlike the ANSI writer, this one turns blink off by itself, so the colours stay in
            // force and need no rewriting.
            params.push_back(25);
          }
          if (want.blink && !have.blink) params.push_back(5);
          if (want.ink != have.ink || want.inkRgb != have.inkRgb) PushColour(params, want.ink, want.inkRgb, false, colours);
          if (want.paper != have.paper || want.paperRgb != have.paperRgb) {
            PushColour(params, want.paper, want.paperRgb, true, colours);
          }
          // `params` cannot be empty here: each field in which `want` and `have` can differ has
          // added something above.
          AppendSgr(out, params);
          have = want;
        }
      }
      // Handled before the conversion, so that no NUL byte gets into the text.
      if (cell.ch == 0) {
        out += ' ';
        ++nuls;
      } else {
        pc::AppendUtf8(out, pc::Cp437ToUnicodeName(cell.ch));
      }
    }
    if (colours != TextColours::Plain) out += "\x1b[0m";
    out += '\n';
  }
  if (nuls > 0) {
    notes.Add(Count(nuls, "cell holds", "cells hold") +
              " character 00h, which text can only show as a blank: written as 20h");
  }
  if (uncoloured > 0) {
    notes.Add("plain text has no colours: those of " + Count(uncoloured, "cell", "cells") +
              " not light grey on black are left out");
  }
  return out;
}

}  // namespace gyfconv
