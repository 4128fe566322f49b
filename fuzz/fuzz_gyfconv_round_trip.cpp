// Any 80x25 picture through every format gyfconv writes and back: the same
// bytes, except the cells a format is known not to carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/gyfconv/convert.h"

namespace {

using namespace gyfconv;

// What the format gives back of a cell.
TextCell Carried(Format format, TextColours colours, TextCell c) {
  // Tab, line feed, carriage return, the DOS end-of-file mark and escape act as controls in an
  // ANSI stream, so a space is expected, with the attribute kept.
  if (format == Format::Ansi && (c.ch == 0x09 || c.ch == 0x0A || c.ch == 0x0D || c.ch == 0x1A || c.ch == 0x1B)) {
    return {' ', c.attr};
  }
  // A cell {0, 0x1F} is expected back as {' ', 0x07} from plain text, but as {' ', 0x1F} when
  // colours are written.
  if (format == Format::Utf8) {
    if (c.ch == 0) c.ch = ' ';
    if (colours == TextColours::Plain) c.attr = 0x07;
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  TextPicture picture(ScreenCols, ScreenRows);
  // Byte 0 holds the flags, so cell i uses bytes 1 + 2i and 2 + 2i. The bound tests the second: a
  // size of 4 fills only cell 0.
  for (std::size_t i = 0; i < picture.cells.size() && 1 + 2 * i + 1 < size; ++i) {
    picture.cells[i] = {data[1 + 2 * i], data[2 + 2 * i]};
  }
  picture.ice = (data[0] & 1) != 0;
  const struct {
    Format format;
    TextColours colours;
  } outputs[] = {{Format::Gyf, TextColours::Plain},    {Format::Bin, TextColours::Plain},
                 {Format::XBin, TextColours::Plain},   {Format::Ansi, TextColours::Plain},
                 {Format::Utf8, TextColours::Plain},   {Format::Utf8, TextColours::Ansi16},
                 {Format::Utf8, TextColours::TrueColour}};
  for (const auto& out : outputs) {
    ConvertOptions options;
    options.colours = out.colours;
    options.sauce = (data[0] & 2) != 0;
    options.date = "20000101";
    Notes notes;
    const std::vector<Byte> file = Encode(out.format, picture, std::nullopt, options, notes);
    // InputError is not caught here: refusing a file that Encode has just written counts as a
    // failure.
    const SaucedPicture back = Decode(out.format, file, std::nullopt, notes);
    // Must come before the loop, which indexes the decoded cells by the original's count.
    if (!back.picture.IsScreen()) std::abort();
    for (std::size_t i = 0; i < picture.cells.size(); ++i) {
      if (!(back.picture.cells[i] == Carried(out.format, out.colours, picture.cells[i]))) std::abort();
    }
  }
  return 0;
}
