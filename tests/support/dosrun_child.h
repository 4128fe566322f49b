// Running dosrun as a user does (the dosrun of this build), as a child
// process: see child_process.h.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test_support {

using DosrunResult = ChildResult;

// Runs dosrun with `args` in directory `dir` (the current one when empty),
// standard input from /dev/null.
DosrunResult RunDosrun(const std::vector<std::string>& args, const std::filesystem::path& dir = {});

}  // namespace test_support
