#include "tools/gyfconv/binary_formats.h"

#include <cstring>
#include <string>

#include "platform/vga_palette.h"

namespace gyfconv {
namespace {

std::string CellsTooMany(std::size_t width, std::size_t height) {
  return "it is " + std::to_string(width) + "x" + std::to_string(height) + " cells, more than the " +
         std::to_string(MaxCells) + " gyfconv takes";
}

// The cells of a BIN-like byte run `width` a row, with what did not fit said.
TextPicture CellsOf(std::span<const Byte> data, int width, Notes& notes) {
  if (data.size() < 2) throw InputError("it holds no cells");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t cells = data.size() / 2;
  if ((cells + w - 1) / w * w > MaxCells) throw InputError(CellsTooMany(w, (cells + w - 1) / w));
  TextPicture picture = PictureFromPage(data.data(), cells * 2, width);
  if (data.size() % 2 != 0) {
    notes.Add("its last byte is a character without an attribute: left out");
  }
  if (cells % w != 0) {
    notes.Add("its last row holds " + Count(cells % w, "cell", "cells") + " of " + std::to_string(w) +
              ": the rest are blanks");
    for (std::size_t i = cells; i < picture.cells.size(); ++i) picture.cells[i] = BlankCell;
  }
  return picture;
}

bool IsVgaPalette(std::span<const Byte> rgb6) {
  for (std::size_t i = 0; i < pc::VgaPalette.size(); ++i) {
    const pc::Rgb& c = pc::VgaPalette[i];
    if (rgb6[i * 3] != c.r >> 2 || rgb6[i * 3 + 1] != c.g >> 2 || rgb6[i * 3 + 2] != c.b >> 2) return false;
  }
  return true;
}

// XBin's run-length coding: a count byte (bits 6-7 the kind, bits 0-5 the run
// length less one) and the bytes the kind says.
void DecodeXBinRuns(std::span<const Byte> in, std::size_t& pos, TextPicture& picture) {
  const std::size_t total = picture.cells.size();
  std::size_t filled = 0;
  const auto next = [&]() -> Byte {
    if (pos >= in.size()) {
      throw InputError("its cells end after " + std::to_string(filled) + " of " + std::to_string(total));
    }
    return in[pos++];
  };
  while (filled < total) {
    const Byte head = next();
    const std::size_t run = (head & 0x3F) + 1u;
    if (run > total - filled) throw InputError("a run of its coded cells goes past the last cell");
    const int kind = head >> 6;
    const Byte ch = (kind == 1 || kind == 3) ? next() : 0;
    const Byte attr = (kind == 2 || kind == 3) ? next() : 0;
    for (std::size_t i = 0; i < run; ++i) {
      TextCell& cell = picture.cells[filled];
      cell.ch = (kind == 1 || kind == 3) ? ch : next();
      cell.attr = (kind == 2 || kind == 3) ? attr : next();
      ++filled;
    }
  }
}

}  // namespace

SaucedPicture ReadGyf(std::span<const Byte> file, Notes& notes) {
  if (file.size() < static_cast<std::size_t>(ScreenBytes)) {
    throw InputError("a .gyf picture is 4000 bytes, this file only " + std::to_string(file.size()));
  }
  if (file.size() > static_cast<std::size_t>(ScreenBytes)) {
    notes.Add("the " + Count(file.size() - ScreenBytes, "byte past the first 4000 is", "bytes past the first 4000 are") +
              " no part of a .gyf picture: left out, as gyfview leaves them");
  }
  return {PictureFromPage(file.data(), ScreenBytes, ScreenCols), std::nullopt};
}

SaucedPicture ReadBin(std::span<const Byte> file, std::optional<int> width, Notes& notes) {
  SauceSplit split = SplitSauce(file, notes);
  int cols = 2 * ScreenCols;
  if (width) {
    cols = *width;
  } else if (split.sauce && split.sauce->dataType == SauceBinaryText) {
    cols = split.sauce->fileType * 2;
    if (cols == 0) throw InputError("its SAUCE record gives a width of 0");
  } else {
    // Without a record the size is all there is: 160 columns, the tools'
    // rule, unless only whole rows of 80 make it up.
    const std::size_t size = split.data.size();
    const bool fits80 = size > 0 && size % (2 * ScreenCols) == 0, fits160 = size > 0 && size % (4 * ScreenCols) == 0;
    if (fits80 && !fits160) {
      cols = ScreenCols;
    } else if (fits160) {
      notes.Add("no SAUCE record gives its width: read at 160 columns, which its size fits as it fits 80 (--width 80 "
                "reads it at 80)");
    }
  }
  SaucedPicture out{CellsOf(split.data, cols, notes), std::move(split.sauce)};
  out.picture.ice = out.sauce && (out.sauce->flags & SauceIce) != 0;
  return out;
}

SaucedPicture ReadXBin(std::span<const Byte> file, Notes& notes) {
  SauceSplit split = SplitSauce(file, notes);
  const std::span<const Byte> in = split.data;
  if (in.size() < XBinHeaderBytes || std::memcmp(in.data(), "XBIN\x1A", 5) != 0) {
    throw InputError("it is no XBin picture: it does not begin with \"XBIN\" and 1Ah");
  }
  const int width = in[5] | (in[6] << 8);
  const int height = in[7] | (in[8] << 8);
  const int fontHeight = in[9];
  const Byte flags = in[10];
  if (width == 0) throw InputError("its header gives a width of 0");
  if (height == 0) throw InputError("its header gives a height of 0");
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > MaxCells) {
    throw InputError(CellsTooMany(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
  }
  std::size_t pos = XBinHeaderBytes;
  if (flags & XBinPalette) {
    if (in.size() - pos < 48) throw InputError("it ends inside its palette");
    if (!IsVgaPalette(in.subspan(pos, 48))) {
      notes.Add("its own palette is not carried: the colours are the VGA's");
    }
    pos += 48;
  }
  if (flags & XBinFont) {
    if (fontHeight < 1 || fontHeight > 32) {
      throw InputError("its font height is " + std::to_string(fontHeight) + " (1 to 32 can be)");
    }
    const std::size_t fontBytes = static_cast<std::size_t>(fontHeight) * ((flags & XBin512) ? 512 : 256);
    if (in.size() - pos < fontBytes) throw InputError("it ends inside its font");
    notes.Add("its own font is not carried: the glyphs are the VGA's");
    pos += fontBytes;
  }
  TextPicture picture(width, height);
  if (flags & XBinCompressed) {
    DecodeXBinRuns(in, pos, picture);
  } else {
    const std::size_t need = picture.cells.size() * 2;
    if (in.size() - pos < need) {
      throw InputError("its cells end after " + std::to_string((in.size() - pos) / 2) + " of " +
                       std::to_string(picture.cells.size()));
    }
    for (TextCell& cell : picture.cells) {
      cell = {in[pos], in[pos + 1]};
      pos += 2;
    }
  }
  if (pos < in.size()) {
    notes.Add("the " + Count(in.size() - pos, "byte after its cells is", "bytes after its cells are") + " left out");
  }
  if (flags & XBin512) {
    std::size_t second = 0;
    for (const TextCell& cell : picture.cells) second += (cell.attr & 0x08) != 0;
    if (second > 0) {
      notes.Add("it has 512 characters: " + Count(second, "cell shows", "cells show") +
                " one of the second 256, drawn here as the first 256's in a bright colour");
    }
  }
  picture.ice = (flags & XBinNonBlink) != 0;
  return {std::move(picture), std::move(split.sauce)};
}

std::vector<Byte> WriteXBin(const TextPicture& picture) {
  std::vector<Byte> out = {'X', 'B', 'I', 'N', 0x1A};
  out.push_back(static_cast<Byte>(picture.width & 0xFF));
  out.push_back(static_cast<Byte>(picture.width >> 8));
  out.push_back(static_cast<Byte>(picture.height & 0xFF));
  out.push_back(static_cast<Byte>(picture.height >> 8));
  out.push_back(16);  // the VGA font's height
  out.push_back(picture.ice ? XBinNonBlink : 0);
  const std::vector<Byte> cells = PageBytes(picture);
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

}  // namespace gyfconv
