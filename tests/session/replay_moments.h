// Where in a record a screen seen between two bursts of input sits: the
// record's input grouped into bursts, and a moment in each quiet stretch
// between them, for dosrun --replay to snapshot there.
#pragma once
#include <string>
#include <vector>

#include "host/session/record.h"

namespace pc::session::testing {

// The moments (ms) of the quiet stretches of `record`: before the first
// burst of input, between each two, and after the last (up to its end).
std::vector<unsigned> QuietMoments(const Record& record);

// A dosrun script that snapshots `files[i]` at `moments[i]` ms.
std::string SnapScript(const std::vector<unsigned>& moments, const std::vector<std::string>& files);

}  // namespace pc::session::testing
