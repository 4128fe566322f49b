// The record reader on any bytes: it reads a record or refuses it, never
// more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/session/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    pc::session::ReadRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const pc::session::RecordError&) {
  }
  return 0;
}
