// The formats of the text-art world that gyfconv reads but does not write:
// ArtWorx (ADF: 80 columns with their own palette and font), iCE Draw (IDF:
// run-length coded cells with their own font and palette), TundraDraw (TND:
// characters in 24-bit colours placed by position codes) and PCBoard (PCB:
// text with @X colour codes). Readers take what stands before the file's
// SAUCE record (Decode splits it off) and what the record says.
#pragma once
#include <optional>
#include <span>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/sauce.h"

namespace gyfconv {

constexpr std::size_t AdfPaletteBytes = 192, AdfFontBytes = 4096;
constexpr std::size_t IdfHeaderBytes = 12, IdfFontBytes = 4096, IdfPaletteBytes = 48;

TextPicture ReadAdf(std::span<const Byte> data, Notes& notes);
TextPicture ReadIdf(std::span<const Byte> data, Notes& notes);
// As wide as the layout says, 80 columns otherwise.
TextPicture ReadTnd(std::span<const Byte> data, const SauceLayout& layout, Notes& notes);
TextPicture ReadPcb(std::span<const Byte> data, const SauceLayout& layout, Notes& notes);

}  // namespace gyfconv
