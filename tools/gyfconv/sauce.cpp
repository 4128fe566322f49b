/*
 * Takes a SAUCE record off the end of a text-art file and builds one to put there. SplitSauce
 * turns the last 128 bytes into a Sauce and narrows the file to its picture data; EncodeSauce
 * writes the same fields back in the same order, so the offsets read in one and the sequence of
 * writes in the other must change together. LayoutOf then turns the parsed type, flags and sizes
 * into drawing hints, and the Describe functions put the same bytes into words. No state is kept
 * between calls.
 */
#include "tools/gyfconv/sauce.h"

#include <algorithm>
#include <cstring>

namespace gyfconv {
namespace {

// Does no bounds check: the caller must know that at + size lies within the record. Only trailing
// padding goes, so leading and inner spaces survive.
std::string Field(std::span<const Byte> record, std::size_t at, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(record.data() + at), size);
  // Writers pad with spaces or with NULs, some with both.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Starts at the highest byte and shifts down to the lowest: the bytes 50 00 (hex) give 0x0050,
// which is 80.
std::uint32_t Le(std::span<const Byte> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// Text longer than the field is cut without a mark, and shorter text is padded, so exactly `size`
// bytes are added and the fields after it keep their offsets.
void PutField(std::vector<Byte>& out, const std::string& text, std::size_t size, Byte pad) {
  const std::size_t n = std::min(text.size(), size);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), size - n, pad);
}

void PutLe(std::vector<Byte>& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<Byte>(value >> (8 * i)));
}

// The length is tested before the compare, so a tag that would run past the end of the bytes is a
// plain mismatch.
bool StartsWith(std::span<const Byte> bytes, std::size_t at, const char* text) {
  const std::size_t n = std::strlen(text);
  return at + n <= bytes.size() && std::memcmp(bytes.data() + at, text, n) == 0;
}

}  // namespace

// The returned data is a view into `file`, not a copy, so the file's bytes must outlive it.
// Without a record the whole file comes back as picture data, a trailing end-of-file mark
// included.
SauceSplit SplitSauce(std::span<const Byte> file, Notes& notes) {
  SauceSplit split{file, std::nullopt};
  const std::size_t size = file.size();
  if (size < SauceBytes || !StartsWith(file, size - SauceBytes, "SAUCE")) {
    // A record is only ever the last 128 bytes: "SAUCE00" elsewhere is the
    // picture's own text, except right after the end-of-file mark within the
    // last 127 bytes, where it is a record the file lost its end of.
    const std::size_t from = size > SauceBytes ? size - SauceBytes + 1 : 1;
    for (std::size_t at = from; at < size; ++at) {
      if (file[at - 1] == 0x1A && StartsWith(file, at, "SAUCE00")) {
        throw InputError("its SAUCE record at byte " + std::to_string(at) + " is cut short: " +
                         std::to_string(size - at) + " of its 128 bytes are there");
      }
    }
    return split;
  }
  const std::size_t start = size - SauceBytes;
  const std::span<const Byte> record = file.subspan(start);
  Sauce s;
  s.version = Field(record, 5, 2);
  s.title = Field(record, 7, TitleBytes);
  s.author = Field(record, 42, AuthorBytes);
  s.group = Field(record, 62, GroupBytes);
  s.date = Field(record, 82, 8);
  s.fileSize = Le(record, 90, 4);
  s.dataType = record[94];
  s.fileType = record[95];
  for (std::size_t i = 0; i < 4; ++i) s.tinfo[i] = static_cast<std::uint16_t>(Le(record, 96 + 2 * i, 2));
  const std::size_t lines = record[104];
  s.flags = record[105];
  s.font = Field(record, 106, FontBytes);

  std::size_t dataEnd = start;
  if (lines > 0) {
    const std::size_t block = 5 + lines * CommentLineBytes;
    // The size test must come first: start - block is unsigned and would wrap round for a file too
    // short to hold the comments.
    if (start >= block && StartsWith(file, start - block, "COMNT")) {
      for (std::size_t i = 0; i < lines; ++i) {
        s.comments.push_back(Field(file, start - block + 5 + i * CommentLineBytes, CommentLineBytes));
      }
      dataEnd = start - block;
    } else {
      notes.Add("its SAUCE record names " + Count(lines, "comment line", "comment lines") +
                ", but no comment block stands before it: the comments are left out");
    }
  }
  // Just one mark is taken off; an earlier one stays in the picture's data.
  if (dataEnd > 0 && file[dataEnd - 1] == 0x1A) --dataEnd;  // the end-of-file mark
  split.data = file.first(dataEnd);
  split.sauce = std::move(s);
  return split;
}

// The result begins with the end-of-file mark, so it goes straight after picture data that has
// none, as SplitSauce leaves it. fileSize is written as given: the caller sets it beforehand.
std::vector<Byte> EncodeSauce(const Sauce& s) {
  std::vector<Byte> out;
  // Comments past MaxComments are dropped. The same number goes into the record's one-byte count
  // below, which must match the lines written for SplitSauce to find the block.
  const std::size_t lines = std::min(s.comments.size(), MaxComments);
  out.reserve(1 + (lines > 0 ? 5 + lines * CommentLineBytes : 0) + SauceBytes);
  out.push_back(0x1A);
  if (lines > 0) {
    PutField(out, "COMNT", 5, ' ');
    for (std::size_t i = 0; i < lines; ++i) PutField(out, s.comments[i], CommentLineBytes, ' ');
  }
  PutField(out, "SAUCE", 5, ' ');
  PutField(out, s.version, 2, '0');
  PutField(out, s.title, TitleBytes, ' ');
  PutField(out, s.author, AuthorBytes, ' ');
  PutField(out, s.group, GroupBytes, ' ');
  PutField(out, s.date, 8, ' ');
  PutLe(out, s.fileSize, 4);
  out.push_back(s.dataType);
  out.push_back(s.fileType);
  for (std::uint16_t t : s.tinfo) PutLe(out, t, 2);
  out.push_back(static_cast<Byte>(lines));
  out.push_back(s.flags);
  PutField(out, s.font, FontBytes, '\0');
  return out;
}

bool HasPictureFlags(const std::optional<Sauce>& s) {
  return s && (s->dataType == SauceCharacter || s->dataType == SauceBinaryText);
}

SauceLayout LayoutOf(const std::optional<Sauce>& s) {
  SauceLayout layout;
  if (!HasPictureFlags(s)) return layout;
  layout.ice = (s->flags & SauceIce) != 0;
  layout.nineDot = (s->flags & SauceSpacingMask) == SauceSpacing9;
  layout.dosAspect = (s->flags & SauceAspectMask) == SauceAspectDos;
  if (s->dataType == SauceBinaryText) {
    // Binary text keeps half its width in the file type: 80 there means 160 columns.
    layout.columns = 2 * s->fileType;
    return layout;
  }
  // The text types: RIP script gives pixels, HTML and source text nothing.
  static constexpr Byte TextTypes[] = {0, 1, 2, 4, 5, 8};
  if (std::find(std::begin(TextTypes), std::end(TextTypes), s->fileType) == std::end(TextTypes)) return layout;
  // A zero means the size is not given, so the layout's default stays.
  if (s->tinfo[0] > 0) layout.columns = s->tinfo[0];
  if (s->tinfo[1] > 0) layout.rows = s->tinfo[1];
  return layout;
}

bool IsSauceDate(const std::string& text) {
  // With eight digits assured here, the std::stoi calls below can neither throw nor meet a sign.
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)), day = std::stoi(text.substr(6, 2));
  // The month must be checked before it indexes Days.
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 20240229 passes, as 29 <= 28 + 1; 19000229 fails, since 1900 divides by 100 but not by 400.
  return day <= Days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string DescribeSauceType(Byte dataType, Byte fileType) {
  static const char* const DataTypes[] = {"None",   "Character",  "Bitmap", "Vector",    "Audio",
                                          "BinaryText", "XBin", "Archive", "Executable"};
  static const char* const CharacterTypes[] = {"ASCII", "ANSi",   "ANSiMation", "RIP script", "PCBoard",
                                               "Avatar", "HTML", "Source",     "TundraDraw"};
  // Both tables are indexed by the byte itself, so their order is the numbering; a value past the
  // end must be caught before the lookup.
  std::string text = dataType < std::size(DataTypes) ? DataTypes[dataType] : "unknown";
  text += " (" + std::to_string(dataType) + "), file type " + std::to_string(fileType);
  if (dataType == SauceCharacter && fileType < std::size(CharacterTypes)) {
    text += std::string(" (") + CharacterTypes[fileType] + ")";
  } else if (dataType == SauceBinaryText) {
    text += " (" + std::to_string(fileType * 2) + " columns)";
  }
  return text;
}

std::string DescribeSauceFlags(Byte flags, Byte dataType) {
  if (dataType != SauceCharacter && dataType != SauceBinaryText) return flags == 0 ? "none" : "unused";
  std::string text = (flags & SauceIce) ? "iCE colours" : "blink";
  switch (flags & SauceSpacingMask) {
    case SauceSpacing8: text += ", 8-dot letters"; break;
    case SauceSpacing9: text += ", 9-dot letters"; break;
    default: break;
  }
  // The shift brings the two-bit aspect field down to 0 to 3: flags of 0x10 give 2, square pixels.
  // The values 0 and 3 add no words.
  switch ((flags & SauceAspectMask) >> 3) {
    case 1: text += ", stretched to the old aspect"; break;
    case 2: text += ", square pixels"; break;
    default: break;
  }
  return text;
}

}  // namespace gyfconv
