// What the runtime's tests share: a host that never ends a run by itself, and
// a scratch directory made the current one for a test's length.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/program.h"

namespace runtime_test {

// Time moves only through waits on the clock; input polls return at once.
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

// A fresh directory, current while the test runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/runtime_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path old_;
};

}  // namespace runtime_test
