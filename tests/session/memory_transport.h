// A transport of a test's own (or a fuzzer's): the other machine's bytes as
// the test hands them over, and a count of what this one sends.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "host/session/transport.h"

namespace pc::session::testing {

class MemoryTransport final : public Transport {
 public:
  std::string in;
  std::size_t sent = 0;
  bool closed = false;
  std::size_t closes = 0;  // how often the link was told to close
  void Send(std::string_view bytes) override { sent += bytes.size(); }
  std::string Receive() override { return std::exchange(in, {}); }
  void Wait(Nanos) override {}
  bool Closed(std::string& why) const override {
    if (closed) why = "closed";
    return closed;
  }
  void Close() override {
    closed = true;
    ++closes;
  }
};

}  // namespace pc::session::testing
