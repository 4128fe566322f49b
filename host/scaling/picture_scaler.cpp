#include "host/scaling/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace pc::scaling {
namespace {

inline std::uint32_t Mix(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  std::uint32_t rb = ((p & 0xFF00FFu) * (256 - w) + (q & 0xFF00FFu) * w) >> 8;
  std::uint32_t g = ((p & 0x00FF00u) * (256 - w) + (q & 0x00FF00u) * w) >> 8;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

// Mix over a run of pixels with one weight, four pixels at a time in 16-bit
// lanes (the compilers' vector types: SIMD where there is some). For opaque
// pixels (every format the renderer makes has alpha 0xFF) it gives Mix's
// result exactly: each channel floor((p * (256 - w) + q * w) / 256), which
// never passes 16 bits, and alpha stays 0xFF.
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Four pixels of `a` mixed with four of `b`, each byte by its lane's weight
// of `b` (`take`), the rest of 256 of `a`.
inline void MixFour(const std::uint32_t* a, const std::uint32_t* b, const Lanes16& take, std::uint32_t* out) {
  Bytes16 pa, pb;
  std::memcpy(&pa, a, sizeof pa);
  std::memcpy(&pb, b, sizeof pb);
  const Lanes16 keep = 256 - take;
  Lanes16 sum = __builtin_convertvector(pa, Lanes16) * keep + __builtin_convertvector(pb, Lanes16) * take;
  Bytes16 mixed = __builtin_convertvector(sum >> 8, Bytes16);
  std::memcpy(out, &mixed, sizeof mixed);
}

void MixRun(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t n, std::uint32_t w) {
  const Lanes16 take = Lanes16{} + static_cast<std::uint16_t>(w);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) MixFour(a + i, b + i, take, out + i);
  for (; i < n; ++i) out[i] = Mix(a[i], b[i], w);
}

// The border pixel after each source pixel first..last-1: the pixel mixed
// with the next by that pixel's weight, four at a time as MixRun does (so
// exactly Mix's result), with the weights given for each byte.
void MixBorders(const std::uint32_t* row, const std::uint16_t* take, std::uint32_t* out, int first, int last) {
  int s = first;
  for (; s + 4 <= last; s += 4) {
    Lanes16 weights;
    std::memcpy(&weights, take + 4 * s, sizeof weights);
    MixFour(row + s, row + s + 1, weights, out + s);
  }
  for (; s < last; ++s) out[s] = Mix(row[s], row[s + 1], take[4 * s]);
}

// The runs of source pixels first..last (each `Longest` pixels written, then
// its border pixel over what lies beyond its own copies); a fixed length the
// compiler unrolls.
template <int Longest, class Run>
void WriteRuns(const Run* runs, const std::uint32_t* row, const std::uint32_t* borders, std::uint32_t* out,
               int longest, int first, int last) {
  for (int s = first; s <= last; ++s) {
    const Run run = runs[s];
    const std::uint32_t p = row[s];
    std::uint32_t* o = out + run.start;
    if constexpr (Longest > 0) {
      for (int i = 0; i < Longest; ++i) o[i] = p;
    } else {
      for (int i = 0; i < longest; ++i) o[i] = p;
    }
    o[run.copies] = borders[s];
  }
}

// Each source pixel as `k` equal ones; `out` is the first of them.
template <int K>
void Repeat(const std::uint32_t* src, std::uint32_t* out, int count) {
  for (int s = 0; s < count; ++s) {
    for (int i = 0; i < K; ++i) out[s * K + i] = src[s];
  }
}

int FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

// Areas this large are scaled in bands on several threads (a whole
// picture); anything smaller (the bands of a typed character) on the
// caller's alone.
constexpr long long ParallelPixels = 512 * 384;

// Helpers for a whole picture: up to five, fewer on a small machine (three
// took a fifth longer a frame than five on 15 cores, side by side).
int Workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : static_cast<int>(std::min(5u, cores - 1));
}

}  // namespace

Rect PictureRect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Rect r;
  if (static_cast<long long>(width) * 3 >= static_cast<long long>(height) * 4) {
    r.h = height;
    r.w = static_cast<int>((static_cast<long long>(height) * 4 + 1) / 3);
    r.w = std::min(r.w, width);
  } else {
    r.w = width;
    r.h = static_cast<int>((static_cast<long long>(width) * 3 + 2) / 4);
    r.h = std::min(r.h, height);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

VirtualPoint WindowToVirtual(int x, int y, const Rect& picture, int virtualWidth, int virtualHeight) {
  if (picture.Empty()) return {};
  int vx = FloorDiv(static_cast<long long>(x - picture.x) * virtualWidth, picture.w);
  int vy = FloorDiv(static_cast<long long>(y - picture.y) * virtualHeight, picture.h);
  return {std::clamp(vx, 0, virtualWidth - 1), std::clamp(vy, 0, virtualHeight - 1)};
}

std::vector<Rect> ChangedBands(const std::uint32_t* frame, const std::uint32_t* shown, int width, int height,
                               int band) {
  std::vector<Rect> bands;
  const auto w = static_cast<std::size_t>(width);
  for (int top = 0; top < height; top += band) {
    int bottom = std::min(top + band, height);
    int lo = width, hi = -1;
    for (int y = top; y < bottom; ++y) {
      const std::uint32_t* a = frame + static_cast<std::size_t>(y) * w;
      const std::uint32_t* b = shown + static_cast<std::size_t>(y) * w;
      if (std::memcmp(a, b, w * sizeof(std::uint32_t)) == 0) continue;
      int l = 0;
      while (a[l] == b[l]) ++l;
      int r = width - 1;
      while (a[r] == b[r]) --r;
      lo = std::min(lo, l);
      hi = std::max(hi, r);
    }
    if (hi >= 0) bands.push_back({lo, top, hi - lo + 1, bottom - top});
  }
  return bands;
}

std::vector<PictureScaler::Tap> PictureScaler::MakeTaps(int src, int dst, Filter filter, bool& integral) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(dst, 0)));
  integral = src > 0 && dst > 0 && dst % src == 0;
  if (src <= 0 || dst <= 0) return taps;
  const long long s = src, d = dst;
  for (long long i = 0; i < d; ++i) {
    Tap& t = taps[static_cast<std::size_t>(i)];
    if (filter == Filter::Nearest) {
      t.a = t.b = static_cast<int>(std::min((2 * i + 1) * s / (2 * d), s - 1));
      continue;
    }
    if (d >= s) {
      // Output pixel i covers [i*s/d, (i+1)*s/d) of the source, at most one
      // source pixel wide: one source pixel, or the border of two, mixed by
      // how much of each it covers.
      long long lo = i * s, hi = (i + 1) * s;  // in 1/d of a source pixel
      long long a = lo / d;
      long long border = (a + 1) * d;
      t.a = t.b = static_cast<int>(a);
      if (hi > border && a + 1 < s) {
        t.b = static_cast<int>(a + 1);
        t.weight = static_cast<int>(((hi - border) * 256 + s / 2) / s);
        if (t.weight <= 0) t.b = t.a, t.weight = 0;
        if (t.weight >= 256) t.a = t.b, t.weight = 0;
      }
      continue;
    }
    // Smaller than the source: the two source pixels nearest the centre.
    long long u = ((2 * i + 1) * s * 256) / (2 * d) - 128;  // in 1/256 source pixels
    long long a = std::clamp<long long>(u >> 8, 0, s - 1);
    long long b = std::min(a + 1, s - 1);
    t.a = static_cast<int>(a);
    t.b = static_cast<int>(b);
    t.weight = a == b ? 0 : static_cast<int>(u - (a << 8));
    if (t.weight <= 0) t.b = t.a, t.weight = 0;
  }
  return taps;
}

void PictureScaler::Configure(int srcW, int srcH, int dstW, int dstH, Filter filter) {
  filter_ = filter;
  srcW_ = srcW;
  srcH_ = srcH;
  cols_ = MakeTaps(srcW, dstW, filter, integralX_);
  sourceRuns_.clear();
  longestRun_ = 0;
  if (!integralX_ && dstW >= srcW && srcW > 0) {
    // Larger than the source: every output pixel is one source pixel or
    // the border of two (never, nearest neighbour), in order, so each source
    // pixel has a run of its own followed by at most one mixed pixel.
    sourceRuns_.assign(static_cast<std::size_t>(srcW), SourceRun{});
    for (std::size_t x = 0; x < cols_.size(); ++x) {
      const Tap& t = cols_[x];
      SourceRun& run = sourceRuns_[static_cast<std::size_t>(t.a)];
      if (run.start < 0) run.start = static_cast<int>(x);
      if (t.weight == 0) {
        ++run.copies;
      } else {
        run.weight = t.weight;
      }
    }
    for (const SourceRun& run : sourceRuns_) longestRun_ = std::max(longestRun_, run.copies + 1);
    borderWeights_.assign(4 * static_cast<std::size_t>(srcW), 0);
    for (std::size_t x = 0; x < sourceRuns_.size(); ++x) {
      std::fill_n(borderWeights_.begin() + static_cast<std::ptrdiff_t>(4 * x), 4,
                  static_cast<std::uint16_t>(sourceRuns_[x].weight));
    }
  }
  rows_ = MakeTaps(srcH, dstH, filter, integralY_);

}

Rect PictureScaler::Affected(const Rect& source) const {
  int s0 = std::max(source.x, 0), s1 = std::min(source.x + source.w, srcW_);
  int t0 = std::max(source.y, 0), t1 = std::min(source.y + source.h, srcH_);
  if (s0 >= s1 || t0 >= t1 || cols_.empty() || rows_.empty()) return {};
  auto span = [](const std::vector<Tap>& taps, int lo, int hi, int& first, int& last) {
    // Taps never decrease, so the outputs touching lo..hi-1 are one run.
    auto touches = [&](const Tap& t) { return std::max(t.a, t.b) >= lo && std::min(t.a, t.b) < hi; };
    auto it = std::find_if(taps.begin(), taps.end(), touches);
    if (it == taps.end()) {
      first = last = 0;
      return false;
    }
    auto end = std::find_if_not(it, taps.end(), touches);
    first = static_cast<int>(it - taps.begin());
    last = static_cast<int>(end - taps.begin());
    return true;
  };
  int x0, x1, y0, y1;
  if (!span(cols_, s0, s1, x0, x1) || !span(rows_, t0, t1, y0, y1)) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void PictureScaler::ScaleRow(const std::uint32_t* srcRow, std::uint32_t* out, int x0, int x1,
                             std::uint32_t* mixed) const {
  if (integralX_) {
    // Blocks of `k` equal pixels; a part of a block at either end.
    const int k = Width() / srcW_;
    int x = x0;
    for (; x < x1 && x % k != 0; ++x) out[x] = srcRow[x / k];
    const int whole = (x1 - x) / k;
    const std::uint32_t* from = srcRow + x / k;
    switch (k) {
      case 2: Repeat<2>(from, out + x, whole); break;
      case 3: Repeat<3>(from, out + x, whole); break;
      default:
        for (int s = 0; s < whole; ++s) std::fill_n(out + x + s * k, k, from[s]);
        break;
    }
    for (x += whole * k; x < x1; ++x) out[x] = srcRow[x / k];
    return;
  }
  if (!sourceRuns_.empty()) {
    // Source pixel by source pixel: its run of equal pixels, then the one
    // on its border with the next. Every run is written as long as the
    // longest and its mixed pixel always (Mix with weight 0 is the pixel
    // itself), each over what the one before wrote beyond itself: no branch
    // on the run's length. Whole runs are written, a little beyond x0..x1 at
    // either end, which the row's buffer has room for.
    const int first = cols_[static_cast<std::size_t>(x0)].a;
    const int last = cols_[static_cast<std::size_t>(x1 - 1)].a;
    const int bulk = std::min(last, srcW_ - 2);
    if (first <= bulk) {
      MixBorders(srcRow, borderWeights_.data(), mixed, first, bulk + 1);
      const SourceRun* runs = sourceRuns_.data();
      switch (longestRun_) {
        case 2: WriteRuns<2>(runs, srcRow, mixed, out, longestRun_, first, bulk); break;
        case 3: WriteRuns<3>(runs, srcRow, mixed, out, longestRun_, first, bulk); break;
        case 4: WriteRuns<4>(runs, srcRow, mixed, out, longestRun_, first, bulk); break;
        default: WriteRuns<0>(runs, srcRow, mixed, out, longestRun_, first, bulk); break;
      }
    }
    int s = std::max(first, bulk + 1);
    for (; s <= last; ++s) {  // the last source pixel has no border after it
      const SourceRun run = sourceRuns_[static_cast<std::size_t>(s)];
      std::fill_n(out + run.start, run.copies, srcRow[s]);
    }
    return;
  }
  // Smaller than the source: each pixel mixes the two nearest its centre.
  for (int x = x0; x < x1; ++x) {
    const Tap& t = cols_[static_cast<std::size_t>(x)];
    out[x] = t.weight == 0 ? srcRow[t.a] : Mix(srcRow[t.a], srcRow[t.b], static_cast<std::uint32_t>(t.weight));
  }
}

void PictureScaler::Scale(const std::uint32_t* src, std::size_t srcPitch, std::uint32_t* dst,
                          std::size_t dstPitch, const Rect& area) {
  int x0 = std::max(area.x, 0), x1 = std::min(area.x + area.w, Width());
  int y0 = std::max(area.y, 0), y1 = std::min(area.y + area.h, Height());
  if (x0 >= x1 || y0 >= y1) return;
  const long long pixels = static_cast<long long>(x1 - x0) * (y1 - y0);
  if (pixels < ParallelPixels) {
    ScaleBand(src, srcPitch, dst, dstPitch, x0, x1, y0, y1, bandRows_[0]);
    return;
  }
  if (!pool_) pool_ = std::make_unique<BandPool>(Workers());
  // Twice as many bands as threads: one slow to start leaves less behind.
  const int bands = std::min(2 * pool_->Threads(), y1 - y0);
  if (static_cast<int>(bandRows_.size()) < bands) bandRows_.resize(static_cast<std::size_t>(bands));
  ShareOut(bands, [&](int band) {
    int top = y0 + (y1 - y0) * band / bands, bottom = y0 + (y1 - y0) * (band + 1) / bands;
    ScaleBand(src, srcPitch, dst, dstPitch, x0, x1, top, bottom, bandRows_[static_cast<std::size_t>(band)]);
  });
}

void PictureScaler::StartThreads() {
  if (!pool_) pool_ = std::make_unique<BandPool>(Workers());
  pool_->Start();
}

void PictureScaler::ShareOut(int count, const std::function<void(int)>& job) {
  if (!pool_) pool_ = std::make_unique<BandPool>(Workers());
  pool_->Run(count, job);
}

void PictureScaler::ScaleBand(const std::uint32_t* src, std::size_t srcPitch, std::uint32_t* dst,
                              std::size_t dstPitch, int x0, int x1, int y0, int y1, RowPair& rows) const {
  // Room for the runs written beyond the picture's last pixel.
  const std::size_t room = static_cast<std::size_t>(Width() + longestRun_ + 1);
  if (rows.a.size() < room) rows.a.assign(room, 0);
  if (rows.b.size() < room) rows.b.assign(room, 0);
  if (rows.mixed.size() < static_cast<std::size_t>(srcW_)) rows.mixed.assign(static_cast<std::size_t>(srcW_), 0);
  int haveA = -1, haveB = -1;  // the source rows now in rows.a and rows.b
  auto rowFor = [&](int s) -> const std::uint32_t* {
    if (s == haveA) return rows.a.data();
    if (s == haveB) return rows.b.data();
    // Rows come in order, so the older of the two is the one to replace.
    if (haveA < haveB) {
      ScaleRow(src + static_cast<std::size_t>(s) * srcPitch, rows.a.data(), x0, x1, rows.mixed.data());
      haveA = s;
      return rows.a.data();
    }
    ScaleRow(src + static_cast<std::size_t>(s) * srcPitch, rows.b.data(), x0, x1, rows.mixed.data());
    haveB = s;
    return rows.b.data();
  };
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y)];
    std::uint32_t* out = dst + static_cast<std::size_t>(y) * dstPitch;
    if (t.weight == 0) {
      const std::uint32_t* a = rowFor(t.a);
      std::memcpy(out + x0, a + x0, static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* a = rowFor(t.a);
    const std::uint32_t* b = rowFor(t.b);
    MixRun(a + x0, b + x0, out + x0, static_cast<std::size_t>(x1 - x0), static_cast<std::uint32_t>(t.weight));
  }
}

}  // namespace pc::scaling
