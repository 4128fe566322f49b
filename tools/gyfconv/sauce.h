// SAUCE, the 128-byte record of title, author and picture settings that text
// art carries after an end-of-file mark (1Ah), with an optional block of
// 64-byte comment lines ("COMNT") before it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

constexpr std::size_t SauceBytes = 128;
constexpr std::size_t CommentLineBytes = 64;

enum SauceDataType : Byte { SauceNone = 0, SauceCharacter = 1, SauceBinaryText = 5, SauceXBin = 6 };
constexpr Byte SauceAnsiFileType = 1;  // of the Character data type

// Bits of the flags byte.
constexpr Byte SauceIce = 0x01;           // bit 7 of an attribute is a bright background
constexpr Byte SauceSpacingMask = 0x06;   // letter spacing: 01b 8 dots, 10b 9 dots
constexpr Byte SauceSpacing8 = 0x02;
constexpr Byte SauceSpacing9 = 0x04;
constexpr Byte SauceAspectMask = 0x18;  // aspect: 01b stretched as on a DOS screen, 10b square pixels
constexpr Byte SauceAspectDos = 0x08;
constexpr Byte SauceAspectSquare = 0x10;

// Text fields are CP437 bytes without their padding.
struct Sauce {
  std::string version = "00";
  std::string title;   // at most 35
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // CCYYMMDD
  std::uint32_t fileSize = 0;
  Byte dataType = SauceNone;
  Byte fileType = 0;
  std::array<std::uint16_t, 4> tinfo{};
  Byte flags = 0;
  std::string font;  // at most 22
  std::vector<std::string> comments;  // at most 255 lines of 64

  bool operator==(const Sauce&) const = default;
};

constexpr std::size_t TitleBytes = 35, AuthorBytes = 20, GroupBytes = 20, FontBytes = 22, MaxComments = 255;

struct SauceSplit {
  std::span<const Byte> data;  // what stands before the record, its comments and the end-of-file mark
  std::optional<Sauce> sauce;
};

// A picture as a file held it, with the file's record if it had one.
struct SaucedPicture {
  TextPicture picture;
  std::optional<Sauce> sauce;
};

// What a record says of the picture before it, by the rules of its data
// type; nothing for a record of another type, or none. The one place those
// rules live: readers take this, not the record.
struct SauceLayout {
  // Character (its text types: ASCII, ANSi, ANSiMation, PCBoard, Avatar,
  // TundraDraw) from TInfo1, 0 there saying nothing; BinaryText from its
  // file type, twice it, where 0 is a record that says 0.
  std::optional<int> columns;
  std::optional<int> rows;  // Character's text types: TInfo2, the rows the text fills at least
  bool ice = false;         // Character and BinaryText: bit 7 a bright background
  bool nineDot = false;     // and their letter spacing of 9 dots
  bool dosAspect = false;   // and their aspect of a DOS screen
};
SauceLayout LayoutOf(const std::optional<Sauce>& sauce);
// Whether its data type has letter spacing and aspect flags (Character, BinaryText).
bool HasPictureFlags(const std::optional<Sauce>& sauce);

// Finds the record at the end of `file`: only its last 128 bytes can be one.
// A record that begins after the end-of-file mark but is cut short is an
// InputError; a comment block that is not where the record says
// is a note, and the comments are left out.
SauceSplit SplitSauce(std::span<const Byte> file, Notes& notes);

// 1Ah, the comment block if there are comments, and the record. Fields longer
// than their room are cut; fileSize is taken as given.
std::vector<Byte> EncodeSauce(const Sauce& sauce);

// Whether `text` is a day of the calendar as CCYYMMDD (from the year 1900 on).
bool IsSauceDate(const std::string& text);

// The flags byte explained: "iCE colours, 8-dot letters, ..."
std::string DescribeSauceFlags(Byte flags, Byte dataType);
std::string DescribeSauceType(Byte dataType, Byte fileType);

}  // namespace gyfconv
