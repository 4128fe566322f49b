#include "tests/session/replay_moments.h"

namespace pc::session::testing {

std::vector<unsigned> QuietMoments(const Record& record) {
  constexpr Nanos Gap = 150 * NanosPerMilli;  // input further apart starts a new burst
  std::vector<std::pair<Nanos, Nanos>> bursts;
  for (const RecordEvent& e : record.events) {
    if (e.kind != RecordEvent::Kind::Input) continue;
    if (bursts.empty() || e.at > bursts.back().second + Gap) {
      bursts.push_back({e.at, e.at});
    } else {
      bursts.back().second = e.at;
    }
  }
  std::vector<unsigned> moments;
  Nanos from = 0;
  for (const auto& [first, last] : bursts) {
    Nanos at = from == 0 ? (first > 100 * NanosPerMilli ? first - 100 * NanosPerMilli : 0) : (from + first) / 2;
    moments.push_back(static_cast<unsigned>(at / NanosPerMilli));
    from = last;
  }
  moments.push_back(static_cast<unsigned>((from + record.last) / 2 / NanosPerMilli));
  return moments;
}

std::string SnapScript(const std::vector<unsigned>& moments, const std::vector<std::string>& files) {
  std::string script;
  unsigned at = 0;
  for (std::size_t i = 0; i < moments.size() && i < files.size(); ++i) {
    script += "wait " + std::to_string(moments[i] - at) + "; snap " + files[i] + "\n";
    at = moments[i];
  }
  return script;
}

}  // namespace pc::session::testing
