// What the runtime's tests share: a host that never ends a run by itself, and
// a scratch directory made the current one for a test's length.
#pragma once
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"
#include "tests/support/scratch_dir.h"

namespace runtime_test {

using test_support::QuietHost;
using test_support::RunQuiet;

// A fresh directory, current while the test runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = std::make_unique<test_support::ScratchDir>(); }
  void TearDown() override { dir_.reset(); }
  const std::filesystem::path& dir() const { return dir_->path(); }

 private:
  std::unique_ptr<test_support::ScratchDir> dir_;
};

}  // namespace runtime_test
