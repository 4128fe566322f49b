// Starting a private Xvfb for a test or a benchmark: on a display it picks
// itself (-displayfd), so that runs beside each other never meet, at the
// window tests' 1920x1200, without TCP, and ended with the process that
// started it, however that process ends.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace pc::test {

// The server's process id, its display (":N") in `display`; -1 and an empty
// display when it did not start. `extra` is added to its arguments.
pid_t StartXvfb(const std::vector<std::string>& extra, std::string& display);

}  // namespace pc::test
