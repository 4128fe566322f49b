// ArtWorx, iCE Draw, TundraDraw and PCBoard files from outside: no crash, a
// picture within the cell limit whose 24-bit colours, palette and font are
// whole, and its first and last scan lines drawn without reading past them;
// or an InputError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tools/gyfconv/convert.h"
#include "tools/gyfconv/cell_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  const std::optional<int> width = (data[0] & 4) ? std::optional<int>(1 + (data[0] >> 3)) : std::nullopt;
  gyfconv::Notes notes;
  try {
    static constexpr gyfconv::Format Formats[] = {gyfconv::Format::Adf, gyfconv::Format::Idf, gyfconv::Format::Tnd,
                                                  gyfconv::Format::Pcb};
    const gyfconv::SaucedPicture p = gyfconv::Decode(Formats[data[0] % 4], file, width, notes);
    const gyfconv::TextPicture& picture = p.picture;
    if (picture.width < 1 || picture.height < 1 || picture.cells.size() > gyfconv::MaxCells ||
        picture.cells.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) ||
        (!picture.rgb.empty() && picture.rgb.size() != picture.cells.size()) ||
        (picture.font && picture.font->rows.size() !=
                             static_cast<std::size_t>(picture.font->glyphs) * static_cast<std::size_t>(picture.font->height))) {
      std::abort();
    }
    const gyfconv::CellRenderer renderer(picture, {(data[0] & 8) != 0, true});
    std::vector<std::uint8_t> line(static_cast<std::size_t>(renderer.width()) * 3);
    renderer.RgbLine(0, line.data());
    renderer.IndexedLine(renderer.height() - 1, line.data());
  } catch (const gyfconv::InputError&) {
  }
  return 0;
}
