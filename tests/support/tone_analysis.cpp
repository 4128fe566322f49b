#include "tests/support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace test_support {
namespace {

enum class Level { Zero, High, Low };

struct Edge {
  double at;
  Level from, to;
};

// Where the line between samples i and i+1 crosses `value`.
double Crossing(const std::vector<float>& s, std::size_t i, double value) {
  double a = s[i], b = s[i + 1];
  if (a == b) return static_cast<double>(i);
  return static_cast<double>(i) + (value - a) / (b - a);
}

std::vector<Edge> FindEdges(const std::vector<float>& s, double level) {
  std::vector<Edge> edges;
  const double half = level / 2;
  Level state = Level::Zero;
  constexpr std::size_t Through = 8;  // a swing from high to low passes the middle in fewer samples
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    double b = s[i + 1];
    if (state == Level::Zero) {
      if (b > half) {
        edges.push_back({Crossing(s, i, half), Level::Zero, Level::High});
        state = Level::High;
      } else if (b < -half) {
        edges.push_back({Crossing(s, i, -half), Level::Zero, Level::Low});
        state = Level::Low;
      }
      continue;
    }
    bool high = state == Level::High;
    if (high ? b >= half : b <= -half) continue;
    // Leaving the level: through the middle to the other one, or to rest.
    std::size_t j = i + 1;
    while (j < s.size() && j <= i + Through && (high ? s[j] > -half : s[j] < half)) ++j;
    if (j < s.size() && j <= i + Through) {
      std::size_t k = i;
      while (k + 1 < j && (high ? s[k + 1] > 0 : s[k + 1] < 0)) ++k;
      edges.push_back({Crossing(s, k, 0), state, high ? Level::Low : Level::High});
      state = high ? Level::Low : Level::High;
      i = j - 1;
    } else {
      edges.push_back({Crossing(s, i, high ? half : -half), state, Level::Zero});
      state = Level::Zero;
    }
  }
  return edges;
}

bool Near(double a, double b) { return std::abs(a - b) <= 0.01 * b; }

// One run of edges between silences: split where the period changes.
void SplitRun(const std::vector<Edge>& e, std::size_t first, std::size_t last, std::vector<MeasuredTone>& out) {
  // e[first] starts the run (from rest), e[last] ends it (to rest).
  double start = e[first].at;
  std::size_t i = first;  // first edge of the current tone's steady part
  while (i < last) {
    std::size_t j = i + 1;
    double ref = e[j].at - e[i].at;
    double sum = ref;
    std::size_t n = 1;
    while (j + 1 <= last && Near(e[j + 1].at - e[j].at, ref)) {
      sum += e[j + 1].at - e[j].at;
      ++n;
      ++j;
    }
    double half = sum / static_cast<double>(n);
    if (j >= last) {
      out.push_back({start, e[last].at, half});
      return;
    }
    // The period changes after e[j]. Find the new tone's steady part: the
    // first edge from which two intervals agree.
    std::size_t k = j + 1;
    while (k + 2 <= last && !Near(e[k + 2].at - e[k + 1].at, e[k + 1].at - e[k].at)) ++k;
    if (k + 2 > last) {
      out.push_back({start, e[last].at, half});
      return;
    }
    double newHalf = e[k + 1].at - e[k].at;
    // The new tone started high: at e[k] if that is a rise, else one half
    // period before it.
    double newStart = e[k].to == Level::High ? e[k].at : e[k].at - newHalf;
    if (newStart <= e[j].at) newStart = e[k].at;
    out.push_back({start, newStart, half});
    start = newStart;
    i = k;
  }
}

}  // namespace

std::vector<MeasuredTone> MeasureTones(const std::vector<float>& samples, double level) {
  std::vector<Edge> edges = FindEdges(samples, level);
  std::vector<MeasuredTone> tones;
  std::size_t i = 0;
  while (i < edges.size()) {
    if (edges[i].from != Level::Zero) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < edges.size() && edges[j].to != Level::Zero) ++j;
    if (j >= edges.size()) break;
    if (j == i + 1) {
      tones.push_back({edges[i].at, edges[j].at, 0});
    } else {
      SplitRun(edges, i, j, tones);
    }
    i = j + 1;
  }
  return tones;
}

std::vector<float> ReadRawS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int16_t v;
    std::copy_n(bytes.data() + 2 * i, 2, reinterpret_cast<char*>(&v));
    out[i] = static_cast<float>(v) / 32767.0f;
  }
  return out;
}

}  // namespace test_support
