/*
 * Turns the input times of a record into moments for snapshots. Both forms of QuietMoments reduce
 * the input events to (first, last) pairs, one a burst, and MomentsAround picks a time before,
 * between and after them, so n bursts give n + 1 moments. SnapScript then writes those moments as
 * waits. The record's events are taken to be in ascending time.
 */
#include "tests/session/replay_moments.h"

#include <algorithm>

namespace pc::session::testing {

namespace {

std::vector<unsigned> MomentsAround(const Record& record, const std::vector<std::pair<Nanos, Nanos>>& bursts) {
  std::vector<unsigned> moments;
  Nanos from = 0;
  for (const auto& [first, last] : bursts) {
    // Later moments lie midway: a burst that ends at 400 ms and a next one from 1000 ms give 700.
    Nanos at = from == 0 ? (first > 100 * NanosPerMilli ? first - 100 * NanosPerMilli : 0) : (from + first) / 2;
    moments.push_back(static_cast<unsigned>(at / NanosPerMilli));
    from = last;
  }
  // Without bursts `from` is still 0, and the one moment is the middle of the record.
  moments.push_back(static_cast<unsigned>((from + record.last) / 2 / NanosPerMilli));
  return moments;
}

}  // namespace

std::vector<unsigned> QuietMoments(const Record& record) {
  constexpr Nanos Gap = 150 * NanosPerMilli;  // input further apart starts a new burst
  std::vector<std::pair<Nanos, Nanos>> bursts;
  for (const RecordEvent& e : record.events) {
    if (e.kind != RecordEvent::Kind::Input) continue;
    // Measured from the burst's latest input: 0, 100 and 200 ms are one burst, 351 ms starts
    // another.
    if (bursts.empty() || e.at > bursts.back().second + Gap) {
      bursts.push_back({e.at, e.at});
    } else {
      bursts.back().second = e.at;
    }
  }
  return MomentsAround(record, bursts);
}

std::vector<unsigned> QuietMoments(const Record& record, std::size_t count, Nanos after) {
  std::vector<Nanos> times;
  for (const RecordEvent& e : record.events) {
    if (e.kind == RecordEvent::Kind::Input && e.at >= after) times.push_back(e.at);
  }
  // With a count of 0, `count - 1` below would wrap.
  if (count == 0 || times.empty()) return MomentsAround(record, {});
  // The widest gaps part the bursts.
  std::vector<std::size_t> gaps;  // gap i lies before times[i]
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(i);
  std::sort(gaps.begin(), gaps.end(),
            [&](std::size_t a, std::size_t b) { return times[a] - times[a - 1] > times[b] - times[b - 1]; });
  gaps.resize(std::min(gaps.size(), count - 1));
  // Back in time order, since each burst runs from one cut to the next: times 10, 20, 500, 510 in
  // two bursts are cut at index 2, giving (10, 20) and (500, 510).
  std::sort(gaps.begin(), gaps.end());
  std::vector<std::pair<Nanos, Nanos>> bursts;
  std::size_t start = 0;
  gaps.push_back(times.size());
  for (std::size_t end : gaps) {
    bursts.push_back({times[start], times[end - 1]});
    start = end;
  }
  return MomentsAround(record, bursts);
}

std::string SnapScript(const std::vector<unsigned>& moments, const std::vector<std::string>& files) {
  std::string script;
  unsigned at = 0;
  for (std::size_t i = 0; i < moments.size() && i < files.size(); ++i) {
    // Waits are relative: moments 200 and 700 give waits of 200 and 500. A descending moment would
    // wrap the unsigned difference.
    script += "wait " + std::to_string(moments[i] - at) + "; snap " + files[i] + "\n";
    at = moments[i];
  }
  return script;
}

}  // namespace pc::session::testing
