// The formats of the text-art world that gyfconv reads but does not write:
// ArtWorx (ADF: 80 columns with their own palette and font), iCE Draw (IDF:
// run-length coded cells with their own font and palette), TundraDraw (TND:
// characters in 24-bit colours placed by position codes) and PCBoard (PCB:
// text with @X colour codes). Readers take the whole file, SAUCE record
// included.
#pragma once
#include <optional>
#include <span>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/sauce.h"

namespace gyfconv {

constexpr std::size_t AdfPaletteBytes = 192, AdfFontBytes = 4096;
constexpr std::size_t IdfHeaderBytes = 12, IdfFontBytes = 4096, IdfPaletteBytes = 48;

SaucedPicture ReadAdf(std::span<const Byte> file, Notes& notes);
SaucedPicture ReadIdf(std::span<const Byte> file, Notes& notes);
// `width` overrides the record's width and the 80 otherwise.
SaucedPicture ReadTnd(std::span<const Byte> file, std::optional<int> width, Notes& notes);
SaucedPicture ReadPcb(std::span<const Byte> file, std::optional<int> width, Notes& notes);

}  // namespace gyfconv
