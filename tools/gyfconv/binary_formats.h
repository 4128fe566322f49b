// The formats that store cells as they stand in a text page: .gyf (80x25, no
// header), BIN (any width, the width from SAUCE or from the size) and XBin
// (a header with the size, optional palette, font and run-length coding).
// Readers take the whole file, SAUCE record included; the writer gives the
// picture's bytes without one.
#pragma once
#include <optional>
#include <span>
#include <vector>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/sauce.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

constexpr std::size_t XBinHeaderBytes = 11;
// A BIN's record gives its width in its file type byte, in pairs of columns.
constexpr int MaxBinWidth = 510;
constexpr Byte XBinPalette = 0x01, XBinFont = 0x02, XBinCompressed = 0x04, XBinNonBlink = 0x08,
               XBin512 = 0x10;

// The first 4000 bytes of the file, as gyfview reads it; a shorter file is an
// InputError.
SaucedPicture ReadGyf(std::span<const Byte> file, Notes& notes);
// `width` overrides the record's width and the one the size implies.
SaucedPicture ReadBin(std::span<const Byte> file, std::optional<int> width, Notes& notes);
SaucedPicture ReadXBin(std::span<const Byte> file, Notes& notes);

// (A .gyf and a BIN are written as PageBytes.)
// Header (VGA font and palette implied, flag set for iCE) and cells, uncoded.
std::vector<Byte> WriteXBin(const TextPicture& picture);

}  // namespace gyfconv
