// One conversion from end to end: the formats by name and extension, reading
// any of them into a picture of any size, fitting it to 80x25 only for a
// .gyf, and writing it out with a SAUCE record where the format takes one,
// carrying what the input's record says of the picture.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gyfconv/fit.h"
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/sauce.h"
#include "tools/gyfconv/text_writers.h"

namespace gyfconv {

enum class Format { Gyf, Bin, XBin, Ansi, Utf8, Png, Adf, Idf, Tnd, Pcb };

std::string_view FormatName(Format format);       // "gyf", "bin", "xbin", "ansi", "utf8", "png", "adf", ...
std::string_view FormatExtension(Format format);
std::string OutputName(Format format);  // "a bin output", "an ansi output", for notes  // what an output of the format is named: ".gyf", ".xb", ".txt", ...
// Names and extensions, in any case: gyf, bin, xbin or xb, ansi or ans (and
// the plain text of .asc, .diz and .nfo), utf8 or txt, png, adf, idf, tnd, pcb.
std::optional<Format> FormatFromName(std::string_view name);
std::optional<Format> FormatOfPath(std::string_view path);
bool CanRead(Format format);   // all but PNG
bool CanWrite(Format format);  // all but ADF, IDF, TND and PCB
// "gyf, bin, xbin (.xb), ..." for messages.
std::string KnownFormats();

struct ConvertOptions {
  std::optional<int> width;   // of BIN and ANSI input, over what the file says
  FitOptions fit;             // into a .gyf
  std::optional<bool> ice;    // what bit 7 means in the output; otherwise as in the input
  bool sauce = true;          // a SAUCE record on BIN, XBin and ANSI output
  std::optional<std::string> title, author, group;  // CP437; otherwise the input's record's
  std::vector<std::string> comments;  // CP437 lines instead of the input's record's
  bool noComments = false;            // neither
  std::string date;           // CCYYMMDD; empty: today
  TextColours colours = TextColours::Plain;  // of UTF-8 output
  std::optional<bool> nineDot;   // 9-dot cells (PNG, and the record's letter spacing); otherwise the input's record's
  std::optional<bool> dosAspect; // PNG stretched to the 4:3 screen (and the record's aspect); otherwise the record's
  int scale = 1;                 // PNG pixels a dot
  bool blinkOn = true;        // PNG: blinking cells in their on phase
  bool lineEnds = false;      // ANSI: CR LF after every row, full ones too
  unsigned pngThreads = 1;    // PNG: threads for a large image (a batch has its own)
};

SaucedPicture Decode(Format format, std::span<const Byte> file, std::optional<int> width, Notes& notes);
// `picture` is 80x25 for a .gyf, any size for the rest; `from` is the input's
// record, whose title, author, group, comments, letter spacing, aspect and
// font carry over unless the options say otherwise.
std::vector<Byte> Encode(Format format, const TextPicture& picture, const std::optional<Sauce>& from,
                         const ConvertOptions& options, Notes& notes);
std::vector<Byte> Convert(Format from, Format to, std::span<const Byte> file, const ConvertOptions& options,
                          Notes& notes);

// What --info tells of a file: its size, format, SAUCE fields and picture,
// appended to `out` as far as it can be read (an InputError stops it).
void Describe(Format format, std::span<const Byte> file, std::optional<int> width, std::string& out, Notes& notes);

// Today's date as CCYYMMDD, local time.
std::string Today();

}  // namespace gyfconv
