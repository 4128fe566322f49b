// Running a program of this build, or of the machine, as a user does: a
// separate process, its arguments as given, standard input from a file (or
// /dev/null), what it writes on its standard output and error kept apart.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not end by exit
  std::string out, err;
};

// Runs `program` with `args` in directory `dir` (the current one when
// empty), reading `input` (/dev/null when empty) as its standard input.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir = {}, const std::filesystem::path& input = {});

}  // namespace test_support
