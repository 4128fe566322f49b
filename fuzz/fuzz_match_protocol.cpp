// The match protocol's decoder on any bytes, fed in two pieces: whole
// messages it gives encode back to the bytes they came from (but for
// another version's Hello, which says only that it is one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/session/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pc::session::protocol;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  Decoder d;
  std::string again;
  d.Feed(bytes.substr(0, cut));
  bool other = false;
  auto take = [&](const Message& m) {
    if (const auto* h = std::get_if<Hello>(&m); h != nullptr && h->version != Version) other = true;
    again += Encode(m);
  };
  while (auto m = d.Next()) take(*m);
  d.Feed(bytes.substr(cut));
  while (auto m = d.Next()) take(*m);
  if (!other && bytes.substr(0, again.size()) != again) std::abort();
  return 0;
}
