// A folder of the test's own, and commands run in it as a user would run
// them, with what they say and their exit code.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gyfconv::testing {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gyfconv_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `program` with `args` in the test's folder; `input` is its standard input.
  Outcome Run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    Spit(dir_ / ".stdin", input);
    std::string cmd = "cd '" + dir_.string() + "' && '" + program + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >.stdout 2>.stderr <.stdin";
    Outcome o;
    const int status = std::system(cmd.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Slurp(dir_ / ".stdout");
    o.err = Slurp(dir_ / ".stderr");
    for (const char* f : {".stdin", ".stdout", ".stderr"}) fs::remove(dir_ / f);
    return o;
  }

  // The names in a folder of the test's, sorted.
  std::vector<std::string> Listing(const fs::path& sub = {}) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

}  // namespace gyfconv::testing
