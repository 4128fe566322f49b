// A host for tests of platform units: time moves only through waits on the
// clock, input polls return at once, and nothing ends a run by itself.
#pragma once
#include <algorithm>
#include <functional>

#include "platform/host.h"
#include "platform/program.h"

namespace test_support {

class QuietHost : public pc::Host {
 public:
  pc::Nanos Now() override { return now_; }
  void Idle(const pc::IdleRequest& request) override {
    if (request.kind == pc::IdleRequest::Kind::Time) now_ = std::max(now_, request.until);
  }

 private:
  pc::Nanos now_ = 0;
};

inline pc::RunResult RunQuiet(const std::function<void()>& body, const pc::MachineConfig& config = {}) {
  QuietHost host;
  return pc::RunBody(host, body, config);
}

}  // namespace test_support
