#include "host/terminal/framebuffer_changes.h"

#include <algorithm>
#include <cstring>

namespace pc::terminal {

const std::vector<PixelRect>& FramebufferChanges::Update(const DisplayView& view, int gap) {
  constexpr std::size_t Size = static_cast<std::size_t>(GraphWidth) * GraphHeight;
  rects_.clear();
  const Byte* fb = view.framebuffer;
  if (!valid_ || copy_.size() != Size) {
    copy_.assign(fb, fb + Size);
    version_ = view.version;
    valid_ = true;
    rects_.push_back({0, 0, GraphWidth, GraphHeight});
    return rects_;
  }
  // A display version below the one compared last is another run of the
  // machine: its row marks say nothing of our copy, every row is compared.
  const bool everyRow = view.version < version_;
  rowRuns_.resize(GraphHeight);
  int first = GraphHeight, last = -1;
  for (int y = 0; y < GraphHeight; ++y) {
    std::vector<PixelRect>& runs = rowRuns_[static_cast<std::size_t>(y)];
    runs.clear();
    if (!everyRow && view.RowVersion(y) <= version_) continue;
    const Byte* now = fb + static_cast<std::ptrdiff_t>(y) * GraphWidth;
    Byte* was = copy_.data() + static_cast<std::ptrdiff_t>(y) * GraphWidth;
    if (std::memcmp(now, was, GraphWidth) == 0) continue;
    for (int x = 0; x < GraphWidth;) {
      if (now[x] == was[x]) {
        ++x;
        continue;
      }
      // A run goes on over fewer than `gap` equal pixels.
      int end = x + 1, same = 0;
      for (int k = end; k < GraphWidth && same <= gap; ++k) {
        if (now[k] != was[k]) {
          end = k + 1;
          same = 0;
        } else {
          ++same;
        }
      }
      runs.push_back({x, y, end, y + 1});
      x = end;
    }
    std::memcpy(was, now, GraphWidth);
    first = std::min(first, y);
    last = y;
  }
  version_ = view.version;
  // Bands of rows at most `gap` apart, each cut across where its runs leave
  // more than `gap` pixels between them.
  for (int y = first; y <= last;) {
    int end = y;
    band_.clear();
    for (int k = y; k <= last && k - end <= gap; ++k) {
      const std::vector<PixelRect>& runs = rowRuns_[static_cast<std::size_t>(k)];
      if (runs.empty()) continue;
      band_.insert(band_.end(), runs.begin(), runs.end());
      end = k;
    }
    std::sort(band_.begin(), band_.end(), [](const PixelRect& a, const PixelRect& b) { return a.x0 < b.x0; });
    for (std::size_t i = 0; i < band_.size();) {
      PixelRect r{band_[i].x0, y, band_[i].x1, end + 1};
      for (++i; i < band_.size() && band_[i].x0 - r.x1 <= gap; ++i) r.x1 = std::max(r.x1, band_[i].x1);
      rects_.push_back(r);
    }
    for (y = end + 1; y <= last && rowRuns_[static_cast<std::size_t>(y)].empty(); ++y) {
    }
  }
  return rects_;
}

}  // namespace pc::terminal
