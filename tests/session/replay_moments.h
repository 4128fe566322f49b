// Where in a record a screen seen between two bursts of input sits: the
// record's input grouped into bursts, and a moment in each quiet stretch
// between them, for dosrun --replay to snapshot there.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "host/session/record.h"

namespace pc::session::testing {

// The moments (ms) of the quiet stretches of `record`: before the first
// burst of input, between each two, and after the last (up to its end).
std::vector<unsigned> QuietMoments(const Record& record);
// The same for input known to come in `count` bursts from machine time
// `after` on, parted at its widest gaps: a loaded machine may space one
// burst's own steps further apart than any fixed gap.
std::vector<unsigned> QuietMoments(const Record& record, std::size_t count, Nanos after);

// A dosrun script that snapshots `files[i]` at `moments[i]` ms.
std::string SnapScript(const std::vector<unsigned>& moments, const std::vector<std::string>& files);

}  // namespace pc::session::testing
