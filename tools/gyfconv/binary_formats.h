// The formats that store cells as they stand in a text page: .gyf (80x25, no
// header), BIN (any width, the width from SAUCE or from the size) and XBin
// (a header with the size, optional palette, font and run-length coding).
// Readers take what stands before the file's SAUCE record (Decode splits it
// off) and what the record says; the writer gives the picture's bytes
// without one.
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

// The first 4000 bytes of the whole file (a .gyf has no record), as gyfview
// reads it; a shorter file is an InputError.
TextPicture ReadGyf(std::span<const Byte> file, Notes& notes);
// The width the layout gives (the record's, or the user's over it), else the
// one the size implies.
TextPicture ReadBin(std::span<const Byte> data, const SauceLayout& layout, Notes& notes);
TextPicture ReadXBin(std::span<const Byte> data, Notes& notes);

// (A .gyf and a BIN are written as PageBytes.)
// Header (the iCE flag as the picture has it), the picture's own palette and
// font if it has them, and the cells: run-length coded where that is smaller.
std::vector<Byte> WriteXBin(const TextPicture& picture);

// The cells of a BIN-like run of character and attribute bytes, `width` a
// row, with what did not fit said (a lone last byte, a short last row).
TextPicture CellsOfPage(std::span<const Byte> data, int width, Notes& notes);
// A palette of 16 colours in the VGA DAC's 6 bits (48 bytes); none when it
// is the VGA's own.
std::optional<Palette> PaletteFrom6Bit(std::span<const Byte> rgb6);
// A font from its rows; none when it is the VGA's own 8x16.
std::shared_ptr<const Font> FontFrom(std::span<const Byte> rows, int height, int glyphs);

}  // namespace gyfconv
