// UTF-8 from outside (terminal input, host file names) through the decoder and
// the CP437 mapping: no crash, progress on every byte, and exact round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t before = pos;
    std::optional<char32_t> cp = pc::DecodeUtf8(text, pos);
    if (pos <= before || pos > text.size()) std::abort();
    if (cp) {
      std::string again;
      pc::AppendUtf8(again, *cp);
      if (text.substr(before, pos - before) != again) std::abort();
    } else if (pos != before + 1) {
      std::abort();
    }
  }
  // Any bytes, read as CP437, come back from their UTF-8 name form.
  if (pc::Utf8ToCp437(pc::Cp437ToUtf8(text)) != std::string(text)) std::abort();
  (void)pc::Utf8ToCp437(text);
  return 0;
}
