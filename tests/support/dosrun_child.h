// Running dosrun as a user does: a separate process (the dosrun of this
// build), its arguments as given, standard input from /dev/null, what it
// writes on its standard output and error kept apart.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct DosrunResult {
  int exitCode = -1;  // -1 when it did not end by exit
  std::string out, err;
};

// Runs dosrun with `args` in directory `dir` (the current one when empty).
DosrunResult RunDosrun(const std::vector<std::string>& args, const std::filesystem::path& dir = {});

}  // namespace test_support
