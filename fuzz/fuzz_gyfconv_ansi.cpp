// ANSI art and UTF-8 text from outside through the interpreter: no crash, no
// hang, a picture within the cell limit or an InputError, and whatever is
// read fits or refuses to fit 80x25 cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/gyfconv/convert.h"
#include "tools/gyfconv/fit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the encoding and the width.
  const gyfconv::Format format = (data[0] & 1) ? gyfconv::Format::Utf8 : gyfconv::Format::Ansi;
  const std::optional<int> width = (data[0] & 2) ? std::optional<int>(1 + (data[0] >> 2)) : std::nullopt;
  gyfconv::Notes notes;
  try {
    const gyfconv::SaucedPicture p = gyfconv::Decode(format, std::span(data + 1, size - 1), width, notes);
    const gyfconv::TextPicture& picture = p.picture;
    if (picture.width < 1 || picture.height < 1 || picture.cells.size() > gyfconv::MaxCells ||
        picture.cells.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
      std::abort();
    }
    gyfconv::FitOptions fit;
    fit.crop = true;
    if (!gyfconv::FitToScreen(picture, fit, notes).IsScreen()) std::abort();
  } catch (const gyfconv::InputError&) {
  }
  return 0;
}
