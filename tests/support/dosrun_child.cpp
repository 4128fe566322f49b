/*
 * Passes PC_DOSRUN to RunChild, leaving standard input at its /dev/null default.
 */
#include "tests/support/dosrun_child.h"

namespace test_support {

DosrunResult RunDosrun(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  return RunChild(PC_DOSRUN, args, dir);
}

}  // namespace test_support
