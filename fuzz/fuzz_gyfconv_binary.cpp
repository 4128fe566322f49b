// BIN, XBin and .gyf files and their SAUCE records from outside: no crash, a
// picture within the cell limit or an InputError, and a record that reads
// back as it was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tools/gyfconv/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  gyfconv::Notes notes;
  try {
    static constexpr gyfconv::Format Formats[] = {gyfconv::Format::Bin, gyfconv::Format::Bin, gyfconv::Format::XBin,
                                                  gyfconv::Format::Gyf};
    const std::optional<int> width = data[0] % 4 == 1 ? std::optional<int>(1 + data[0] / 4) : std::nullopt;
    const gyfconv::SaucedPicture p = gyfconv::Decode(Formats[data[0] % 4], file, width, notes);
    if (p.picture.width < 1 || p.picture.height < 1 || p.picture.cells.size() > gyfconv::MaxCells) std::abort();
    if (p.sauce) {
      // Written again (the record's fields have their padding taken off), it reads back the same.
      gyfconv::Sauce s = *p.sauce;
      std::vector<std::uint8_t> again = gyfconv::EncodeSauce(s);
      gyfconv::Notes more;
      const gyfconv::SauceSplit split = gyfconv::SplitSauce(again, more);
      if (!split.sauce || !split.data.empty()) std::abort();
      if (split.sauce->title != s.title || split.sauce->tinfo != s.tinfo || split.sauce->flags != s.flags ||
          split.sauce->comments.size() != s.comments.size()) {
        std::abort();
      }
    }
  } catch (const gyfconv::InputError&) {
  }
  return 0;
}
