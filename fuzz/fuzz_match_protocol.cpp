// The match protocol's decoder on any bytes, fed in two pieces: whole
// messages it gives encode back to the bytes they came from.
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
  while (auto m = d.Next()) again += Encode(*m);
  d.Feed(bytes.substr(cut));
  while (auto m = d.Next()) again += Encode(*m);
  if (bytes.substr(0, again.size()) != again) std::abort();
  return 0;
}
