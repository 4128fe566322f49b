// The record reader on any bytes: it reads a record or refuses it, never
// more; and read a frame at a time from a file, as a replay reads it, it
// reads the same record or refuses it with the same words.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/session/record.h"

namespace {

std::string Whole(std::string_view bytes, pc::session::Record& record) {
  try {
    record = pc::session::ReadRecord(bytes);
    return {};
  } catch (const pc::session::RecordError& e) {
    return e.what();
  }
}

std::string Framewise(std::string_view bytes, pc::session::Record& record) {
  const int fd = ::memfd_create("record", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  try {
    pc::session::RecordFileReader reader(fd);
    pc::session::RecordEvent e;
    while (reader.Next(e)) record.events.push_back(e);
    record.header = reader.Header();
    record.ended = reader.Ended();
    record.last = reader.Last();
    return {};
  } catch (const pc::session::RecordError& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pc::session::Record whole, framewise;
  const std::string a = Whole(bytes, whole), b = Framewise(bytes, framewise);
  if (a != b) std::abort();
  if (a.empty() && (whole.header != framewise.header || whole.events != framewise.events ||
                    whole.ended != framewise.ended || whole.last != framewise.last)) {
    std::abort();
  }
  return 0;
}
