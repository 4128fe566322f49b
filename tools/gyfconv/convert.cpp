/*
 * Turns the bytes of one format into a picture with its SAUCE record, and a picture into the bytes
 * of another. Convert is the whole path: Decode splits off the record, hands the rest to the
 * format's reader and takes up a font the record names; a .gyf output is then fitted to 80x25;
 * Encode writes the body and, for BIN, XBin and ANSI, appends a record built anew from the input's
 * and the options. Describe goes through the same reading steps one by one, so that it can tell of
 * the record first. What an output loses or changes is put into Notes, while input or a request
 * that cannot be served is thrown as InputError or UsageError.
 */
#include "tools/gyfconv/convert.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <initializer_list>

#include "platform/cp437.h"
#include "tools/gyfconv/ansi_reader.h"
#include "tools/gyfconv/art_formats.h"
#include "tools/gyfconv/binary_formats.h"
#include "tools/gyfconv/png_writer.h"
#include "tools/gyfconv/sauce_fonts.h"

namespace gyfconv {
namespace {

// `name` and `aliases` are compared with text already in lower case and without a dot, so they
// must be written that way; `extension` has its dot.
struct FormatInfo {
  Format format;
  const char* name;
  const char* extension;
  std::initializer_list<const char*> aliases;  // other names and extensions
};

// Every Format needs a row, since InfoOf does not check that it found one. An extension that
// differs from the name must stand among the aliases too (".ans" as "ans"), or FormatOfPath would
// not know it. The order is the one KnownFormats prints.
const FormatInfo Formats[] = {
    {Format::Gyf, "gyf", ".gyf", {}},
    {Format::Bin, "bin", ".bin", {}},
    {Format::XBin, "xbin", ".xb", {"xb"}},
    {Format::Ansi, "ansi", ".ans", {"ans", "asc", "diz", "nfo"}},
    {Format::Utf8, "utf8", ".txt", {"txt"}},
    {Format::Png, "png", ".png", {}},
    {Format::Adf, "adf", ".adf", {}},
    {Format::Idf, "idf", ".idf", {}},
    {Format::Tnd, "tnd", ".tnd", {}},
    {Format::Pcb, "pcb", ".pcb", {}},
};

// Dereferences the search result at once: a format with no row in Formats would read past the end
// of the table.
const FormatInfo& InfoOf(Format format) {
  return *std::find_if(std::begin(Formats), std::end(Formats), [&](const FormatInfo& f) { return f.format == format; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // Taken as unsigned char because tolower is undefined for the negative values a plain char can
  // have.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The font the record names for the VGA's 8x16 CP437 glyphs.
constexpr const char* VgaFontName = "IBM VGA";

std::string Printable(const std::string& cp437) { return pc::Cp437ToUtf8(cp437, pc::Cp437Form::Display); }

void DescribeSauce(const Sauce& s, std::string& out) {
  const auto line = [&](const char* name, const std::string& value) {
    out += "  ";
    out += name;
    // Pads the name to 11 characters so that the values line up: "title" gets 6 spaces, "file
    // size" gets 2.
    out += std::string(std::max<std::size_t>(11 - std::char_traits<char>::length(name), 1), ' ');
    out += value + "\n";
  };
  out += "SAUCE record:\n";
  line("version", s.version);
  line("title", Printable(s.title));
  line("author", Printable(s.author));
  line("group", Printable(s.group));
  line("date", Printable(s.date));
  line("file size", std::to_string(s.fileSize));
  line("type", DescribeSauceType(s.dataType, s.fileType));
  line("tinfo", std::to_string(s.tinfo[0]) + " " + std::to_string(s.tinfo[1]) + " " + std::to_string(s.tinfo[2]) +
                    " " + std::to_string(s.tinfo[3]));
  line("flags", std::to_string(s.flags) + " (" + DescribeSauceFlags(s.flags, s.dataType) + ")");
  line("font", Printable(s.font));
  line("comments", std::to_string(s.comments.size()));
  for (const std::string& c : s.comments) out += "    " + Printable(c) + "\n";
}

// Counts the cells with bit 7 set whatever it means; the callers look at `ice` to call them
// blinking or bright.
std::size_t Bit7Cells(const TextPicture& picture) {
  return static_cast<std::size_t>(
      std::count_if(picture.cells.begin(), picture.cells.end(), [](TextCell c) { return (c.attr & 0x80) != 0; }));
}

// The option wins whenever it is given, an explicit false included; only when it is absent does
// the input's record decide.
bool NineDotOf(const std::optional<Sauce>& from, const ConvertOptions& options) {
  return options.nineDot.value_or(LayoutOf(from).nineDot);
}

bool DosAspectOf(const std::optional<Sauce>& from, const ConvertOptions& options) {
  return options.dosAspect.value_or(LayoutOf(from).dosAspect);
}

// Fills in what the record formats have in common. Encode still has to set the data type, the file
// type where there is one, and the file size, which is known only once the body is written.
// `picture` must be the one written, after any padding, as its size and `ice` go into the record.
Sauce FreshSauce(const std::optional<Sauce>& from, const TextPicture& picture, const ConvertOptions& options) {
  Sauce s;
  // An option given as an empty string still counts as given, so it clears the input's title; the
  // same holds for author and group.
  s.title = options.title.value_or(from ? from->title : "");
  s.author = options.author.value_or(from ? from->author : "");
  s.group = options.group.value_or(from ? from->group : "");
  s.date = options.date.empty() ? Today() : options.date;
  // New comments win even when noComments is set; that flag only keeps the input's own from being
  // carried over.
  if (!options.comments.empty()) {
    s.comments = options.comments;
  } else if (from && !options.noComments) {
    s.comments = from->comments;
  }
  s.font = from && !from->font.empty() ? from->font : VgaFontName;
  // A size past the field's 16 bits is left unsaid (0) rather than cut.
  const auto field = [](int n) { return static_cast<std::uint16_t>(n <= 0xFFFF ? n : 0); };
  // For example 80x25 gives {80, 25, 0, 0}, and a picture 80 wide and 70000 tall gives {80, 0, 0,
  // 0}.
  s.tinfo = {field(picture.width), field(picture.height), 0, 0};
  // The spacing and aspect as the input's record gives them, the way it
  // gives them (none said stays none), unless asked otherwise.
  Byte spacing = HasPictureFlags(from) ? static_cast<Byte>(from->flags & SauceSpacingMask) : SauceSpacing8;
  // An input without such flags starts from 8-dot spacing but with no aspect said; a given option
  // replaces either one, in both directions.
  if (options.nineDot) spacing = *options.nineDot ? SauceSpacing9 : SauceSpacing8;
  Byte aspect = HasPictureFlags(from) ? static_cast<Byte>(from->flags & SauceAspectMask) : 0;
  if (options.dosAspect) aspect = *options.dosAspect ? SauceAspectDos : SauceAspectSquare;
  s.flags = static_cast<Byte>((picture.ice ? SauceIce : 0) | spacing | aspect);
  return s;
}

// What the picture has beyond cells that the output leaves behind.
void SayWhatIsNotCarried(Format format, const TextPicture& picture, const ConvertOptions& options, Notes& notes) {
  const bool png = format == Format::Png, xbin = format == Format::XBin;
  // Only two outputs keep these colours: PNG, and UTF-8 text written with TrueColour.
  if (const std::size_t cells = picture.RgbCells(); cells > 0 &&
                                                    !png && !(format == Format::Utf8 && options.colours == TextColours::TrueColour)) {
    notes.Add(Count(cells, "cell has", "cells have") + " 24-bit colours, which " + OutputName(format) +
              " cannot carry: the nearest of the 16 are written (PNG and --colour 24bit text keep them)");
  }
  if (picture.palette && !png && !xbin) {
    notes.Add("its own palette is not carried by " + OutputName(format) + ": the VGA's colours stand for it (PNG and XBin keep it)");
  }
  // A font a SAUCE record named travels on by its name where the output has a record.
  const bool named = picture.font && !picture.font->name.empty();
  // FreshSauce writes the font name of the input's record, so a named font needs no note here.
  // XBin is not in this test because the next one already leaves it out.
  const bool sauced = options.sauce && (format == Format::Bin || format == Format::Ansi);
  if (picture.font && !png && !xbin && !(named && sauced)) {
    notes.Add("its " + (named ? "font \"" + picture.font->name + "\"" : std::string("own font")) + " is not carried by " +
              OutputName(format) + ": the VGA's glyphs stand for it (PNG and XBin keep it)");
  }
}

// What only a SAUCE record says of a BIN or an ANSI, or of nothing, and is
// lost when the output has none; and what XBin's record has no room for.
void SayWhatTheRecordCannotCarry(Format format, const TextPicture& picture, const std::optional<Sauce>& from,
                                 const ConvertOptions& options, Notes& notes) {
  // Works in two parts: XBin is dealt with first, record or not, and after that only BIN and ANSI
  // written without a record are left. Encode calls it before writing ANSI and XBin, but for BIN
  // only after the padding, as the note on width depends on the final size.
  const SauceLayout layout = LayoutOf(from);
  const bool nineDot = NineDotOf(from, options), dosAspect = DosAspectOf(from, options);
  // Takes a list of one or two parts; the callers check that it is not empty.
  const auto both = [](const std::vector<std::string>& parts) {
    return parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0];
  };
  if (format == Format::XBin) {
    // Said of the record's own; an option that asks for them is said to do nothing.
    std::vector<std::string> lost;
    // Tests whether the option was given, not its value: even an explicit false silences this part
    // of the note.
    if (layout.nineDot && !options.nineDot) lost.push_back("its 9-dot letters");
    if (layout.dosAspect && !options.dosAspect) lost.push_back("its DOS aspect");
    if (!lost.empty()) {
      notes.Add("an xbin output has no letter spacing or aspect: " + both(lost) +
                ", which its SAUCE record gives, are left out (BIN and ANSI keep them)");
    }
    return;
  }
  if (options.sauce || (format != Format::Bin && format != Format::Ansi)) return;
  const std::string output = OutputName(format);
  const std::size_t bit7 = Bit7Cells(picture);
  // A blinking picture needs no such note, since blinking is how bit 7 is taken when no record
  // says otherwise.
  if (picture.ice && bit7 > 0) {
    notes.Add("without a SAUCE record nothing says that bit 7 brightens the background: " +
              Count(bit7, "cell with a bright background blinks", "cells with bright backgrounds blink") +
              " where " + output + " is read");
  }
  std::vector<std::string> lost;
  if (nineDot) lost.push_back("its 9-dot letters");
  if (dosAspect) lost.push_back("its DOS aspect");
  if (!lost.empty()) notes.Add("without a SAUCE record " + both(lost) + " go unsaid in " + output);
  // ANSI without a record is read 80 columns wide, so any other width gets the note below.
  int readWidth = ScreenCols;
  if (format == Format::Bin) {
    // The size is all a reader has then: 160 columns, or 80 where only rows of 80 make it up.
    const std::size_t bytes = picture.cells.size() * 2;
    // 80x25 is 4000 bytes, a multiple of 160 but not of 320, so it is read as 80 columns. 80x50 is
    // 8000 bytes, a multiple of both, so it is read as 160 and the note is given; a 160x25 picture
    // has the same 8000 bytes and needs none.
    readWidth = bytes % (2 * ScreenCols) == 0 && bytes % (4 * ScreenCols) != 0 ? ScreenCols : 2 * ScreenCols;
  }
  if (picture.width != readWidth) {
    notes.Add("without a SAUCE record nothing says its width: its " + std::to_string(picture.width) +
              " columns are read as " + std::to_string(readWidth) + " (--width " + std::to_string(picture.width) +
              " reads them)");
  }
}

}  // namespace

std::string_view FormatName(Format format) { return InfoOf(format).name; }
std::string OutputName(Format format) {
  const bool vowel = format == Format::Ansi || format == Format::Utf8 || format == Format::Adf || format == Format::Idf;
  return (vowel ? "an " : "a ") + std::string(FormatName(format)) + " output";
}
std::string_view FormatExtension(Format format) { return InfoOf(format).extension; }

// `lower` is a std::string, so both comparisons are of the text and not of pointers. A leading dot
// is not stripped: "ans" is found, ".ans" is not.
std::optional<Format> FormatFromName(std::string_view name) {
  const std::string lower = Lower(name);
  for (const FormatInfo& f : Formats) {
    if (lower == f.name || std::find(f.aliases.begin(), f.aliases.end(), lower) != f.aliases.end()) return f.format;
  }
  return std::nullopt;
}

std::optional<Format> FormatOfPath(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "art.d/readme" has no extension, while
  // "art.d/logo.ANS" gives "ANS", which is found as ansi.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  return FormatFromName(path.substr(dot + 1));
}

bool CanRead(Format format) { return format != Format::Png; }
bool CanWrite(Format format) {
  return format != Format::Adf && format != Format::Idf && format != Format::Tnd && format != Format::Pcb;
}

// An entry with aliases comes out as "ansi (.ans .asc .diz .nfo)", one without as its bare name.
std::string KnownFormats() {
  std::string text;
  for (const FormatInfo& f : Formats) {
    if (!text.empty()) text += ", ";
    text += f.name;
    std::string extensions;
    for (const char* alias : f.aliases) extensions += std::string(extensions.empty() ? "" : " ") + "." + alias;
    if (!extensions.empty()) text += " (" + extensions + ")";
  }
  return text;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, so conversions running in several threads share no
  // buffer here.
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

namespace {

// The font the input's record names, where the picture has none of its own.
void TakeSauceFont(SaucedPicture& decoded, Notes& notes) {
  // A font that came with the picture itself goes before one the record only names.
  if (decoded.picture.font || !decoded.sauce || decoded.sauce->font.empty()) return;
  const Byte type = decoded.sauce->dataType;
  // The font field is used only for these three data types; a record of any other type leaves the
  // picture without a font.
  if (type != SauceCharacter && type != SauceBinaryText && type != SauceXBin) return;
  const SauceFontLookup lookup = FindSauceFont(decoded.sauce->font);
  if (!lookup.missing.empty()) {
    notes.Add("its SAUCE record names the font \"" + pc::Cp437ToUtf8(decoded.sauce->font, pc::Cp437Form::Display) +
              "\", which is not at hand (" + lookup.missing + "): the VGA's glyphs stand for it");
  }
  decoded.picture.font = lookup.font;
}

// The cells of what stands before the record, as the record and the width
// given say.
TextPicture DecodeContent(Format format, const SauceSplit& split, std::optional<int> width, Notes& notes) {
  // These readers are not handed the layout, so a width could have no effect; it is noted and the
  // reading goes on.
  if (width && (format == Format::XBin || format == Format::Adf || format == Format::Idf)) {
    notes.Add(format == Format::Adf ? "--width is not used: an ArtWorx picture is 80 columns wide"
                                    : "--width is not used: the picture's header gives its width");
  }
  SauceLayout layout = LayoutOf(split.sauce);
  // A width given by the caller replaces the record's, and so also gets a file read whose record
  // says 0. A layout with no width at all is not equal to 0 and passes on to the reader, which is
  // a different case from a width of 0.
  if (width) {
    layout.columns = width;
  } else if (layout.columns == 0 && (format == Format::Bin || format == Format::Ansi || format == Format::Utf8 ||
                                     format == Format::Tnd || format == Format::Pcb)) {
    throw InputError("its SAUCE record gives a width of 0");
  }
  switch (format) {
    case Format::Bin: return ReadBin(split.data, layout, notes);
    case Format::XBin: return ReadXBin(split.data, notes);
    case Format::Ansi: return ReadAnsi(split.data, layout, TextEncoding::Cp437, notes);
    case Format::Utf8: return ReadAnsi(split.data, layout, TextEncoding::Utf8, notes);
    case Format::Adf: return ReadAdf(split.data, notes);
    case Format::Idf: return ReadIdf(split.data, notes);
    case Format::Tnd: return ReadTnd(split.data, layout, notes);
    case Format::Pcb: return ReadPcb(split.data, layout, notes);
    case Format::Gyf:
    case Format::Png: break;
  }
  // Decode and Describe both turn .gyf and PNG aside before calling this, so the two cases are
  // there to make the switch complete.
  throw UsageError("gyfconv writes PNG pictures but does not read them");
}

// A .gyf is the 4000 bytes of a screen and nothing else: no record is looked for.
SaucedPicture DecodeGyf(std::span<const Byte> file, std::optional<int> width, Notes& notes) {
  if (width) notes.Add("--width is not used: a .gyf is 80 columns wide");
  return {ReadGyf(file, notes), std::nullopt};
}

}  // namespace

SaucedPicture Decode(Format format, std::span<const Byte> file, std::optional<int> width, Notes& notes) {
  if (format == Format::Gyf) return DecodeGyf(file, width, notes);
  if (format == Format::Png) throw UsageError("gyfconv writes PNG pictures but does not read them");
  SauceSplit split = SplitSauce(file, notes);
  // The elements of a braced list are evaluated from left to right, so DecodeContent has read
  // split.sauce before it is moved out. Arguments in round brackets would not promise that order.
  SaucedPicture decoded{DecodeContent(format, split, width, notes), std::move(split.sauce)};
  TakeSauceFont(decoded, notes);
  return decoded;
}

std::vector<Byte> Encode(Format format, const TextPicture& input, const std::optional<Sauce>& from,
                         const ConvertOptions& options, Notes& notes) {
  // A copy, because `ice` may be changed and a BIN may be padded, while `input` is still needed to
  // tell whether the meaning of bit 7 changed.
  TextPicture picture = input;
  picture.ice = options.ice.value_or(input.ice);
  const std::size_t bit7 = Bit7Cells(picture);
  // Said only when the option really reverses bit 7 and some cell has it set; otherwise nothing
  // looks different.
  if (bit7 > 0 && picture.ice != input.ice) {
    notes.Add(picture.ice ? Count(bit7, "blinking cell has", "blinking cells have") + " a bright background instead"
                          : Count(bit7, "cell with a bright background blinks", "cells with bright backgrounds blink") +
                                " instead");
  }
  SayWhatIsNotCarried(format, picture, options, notes);
  // BIN waits until its width is made even: 81 columns become 82, and the note must speak of 82.
  if (format != Format::Bin) SayWhatTheRecordCannotCarry(format, picture, from, options, notes);
  std::vector<Byte> body;
  std::optional<Sauce> sauce;
  switch (format) {
    case Format::Gyf:
      // Convert fits the picture before it gets here; a direct caller of Encode has to do so
      // itself.
      if (!picture.IsScreen()) throw InputError("a .gyf is 80x25 cells");
      if (picture.ice && bit7 > 0) {
        notes.Add("a .gyf has no iCE colours: " +
                  Count(bit7, "cell with a bright background blinks", "cells with bright backgrounds blink") +
                  " in gyfview instead");
      }
      // Returns past the end of the switch, so a .gyf never gets a record, whatever options.sauce
      // says.
      return PageBytes(picture);
    case Format::Bin:
      if (picture.width > MaxBinWidth) {
        throw InputError("it is " + std::to_string(picture.width) + " columns wide, and a BIN's record gives at most " +
                         std::to_string(MaxBinWidth));
      }
      if (picture.width % 2 != 0) {
        // The record gives a BIN's width in pairs of columns.
        TextPicture even(picture.width + 1, picture.height);
        even.ice = picture.ice;
        for (int r = 0; r < picture.height; ++r) {
          for (int c = 0; c < picture.width; ++c) even.At(c, r) = picture.At(c, r);
        }
        notes.Add("a BIN's width is even: padded to " + std::to_string(even.width) + " columns with blanks");
        picture = std::move(even);
      }
      SayWhatTheRecordCannotCarry(format, picture, from, options, notes);
      body = PageBytes(picture);
      sauce = FreshSauce(from, picture, options);
      sauce->dataType = SauceBinaryText;
      // Half the width is what the record holds: 160 columns are stored as 80. An odd width would
      // lose a column here, hence the padding above.
      sauce->fileType = static_cast<Byte>(picture.width / 2);
      break;
    case Format::XBin:
      if (picture.width > 0xFFFF || picture.height > 0xFFFF) {
        throw InputError("it is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                         " cells, and an XBin's header gives at most 65535 of each");
      }
      body = WriteXBin(picture);
      sauce = FreshSauce(from, picture, options);
      sauce->dataType = SauceXBin;
      sauce->flags = 0;  // XBin's own header says what bit 7 means
      break;
    case Format::Ansi:
      body = WriteAnsi(picture, options.lineEnds, notes);
      sauce = FreshSauce(from, picture, options);
      sauce->dataType = SauceCharacter;
      sauce->fileType = SauceAnsiFileType;
      break;
    case Format::Utf8: {
      const std::string text = WriteUtf8Text(picture, options.colours, notes);
      // UTF-8 text also leaves here without a record, and so does PNG below.
      return {text.begin(), text.end()};
    }
    case Format::Adf:
    case Format::Idf:
    case Format::Tnd:
    case Format::Pcb:
      throw UsageError("gyfconv reads " + std::string(FormatName(format)) + " pictures but does not write them");
    case Format::Png: {
      if (!picture.ice && bit7 > 0) {
        notes.Add("a PNG cannot blink: " + Count(bit7, "blinking cell is", "blinking cells are") + " drawn in " +
                  (options.blinkOn ? "the on phase" : "the off phase"));
      }
      PngOptions png;
      png.nineDot = NineDotOf(from, options);
      png.blinkOn = options.blinkOn;
      png.dosAspect = DosAspectOf(from, options);
      png.scale = options.scale;
      png.threads = options.pngThreads;
      return EncodePng(picture, png);
    }
  }
  // Only BIN, XBin and ANSI get this far, and each has set `sauce`; a new format that leaves the
  // switch by `break` must set it too, or this would dereference an empty optional.
  if (options.sauce) {
    // Taken before the record is appended, so it counts the body alone: 4000 for an 80x25 BIN.
    sauce->fileSize = static_cast<std::uint32_t>(body.size());
    const std::vector<Byte> record = EncodeSauce(*sauce);
    body.insert(body.end(), record.begin(), record.end());
  }
  return body;
}

std::vector<Byte> Convert(Format from, Format to, std::span<const Byte> file, const ConvertOptions& options,
                          Notes& notes) {
  SaucedPicture decoded = Decode(from, file, options.width, notes);
  // Fitting comes between the two halves because Encode refuses a .gyf that is not 80x25; the
  // other outputs keep the picture's size.
  if (to == Format::Gyf) decoded.picture = FitToScreen(decoded.picture, options.fit, notes);
  return Encode(to, decoded.picture, decoded.sauce, options, notes);
}

// Appends to `out` as it goes, so when a reader throws, the lines already written stay with the
// caller. A PNG gets only its size and format.
void Describe(Format format, std::span<const Byte> file, std::optional<int> width, std::string& out, Notes& notes) {
  out += "size:      " + std::to_string(file.size()) + " bytes\n";
  out += "format:    " + std::string(FormatName(format)) + "\n";
  if (!CanRead(format)) return;
  SaucedPicture decoded;
  if (format == Format::Gyf) {
    out += "SAUCE record: none\n";
    decoded = DecodeGyf(file, width, notes);
  } else {
    // The record is told even when the picture before it cannot be read.
    SauceSplit split = SplitSauce(file, notes);
    if (split.sauce) {
      DescribeSauce(*split.sauce, out);
    } else {
      out += "SAUCE record: none\n";
    }
    // Decode is not used here because it would read the picture before the record could be told.
    // As there, the braces make sure the record is read before it is moved.
    decoded = {DecodeContent(format, split, width, notes), std::move(split.sauce)};
    TakeSauceFont(decoded, notes);
  }
  const TextPicture& p = decoded.picture;
  out += "picture:   " + std::to_string(p.width) + "x" + std::to_string(p.height) + " cells, bit 7 " +
         (p.ice ? "a bright background (iCE colours)" : "blink");
  // By now this is either the file's own font or the one TakeSauceFont found; one without a name
  // is told as "of its own".
  if (p.font) {
    out += ", font " + (p.font->name.empty() ? std::string("of its own") : "\"" + p.font->name + "\"") + " 8x" +
           std::to_string(p.font->height) + (p.font->glyphs == 512 ? " (512 characters)" : "");
  }
  if (p.palette) out += ", palette of its own";
  if (const std::size_t cells = p.RgbCells(); cells > 0) out += ", " + Count(cells, "cell", "cells") + " in 24-bit colours";
  out += "\n";
}

}  // namespace gyfconv
