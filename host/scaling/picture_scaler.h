// Where the emulated screen sits in a window or page and how it is scaled
// there, for every host that shows it as pixels (the window and the web host):
// the largest 4:3 picture that fits, centred between black bars, scaled
// sharply. Along an axis whose size is a whole multiple of the source's, every
// source pixel becomes a block of equal pixels. Along any other axis the
// scaling is sharp-bilinear in its limit form: each output pixel takes the
// source pixels it covers, weighted by how much of each it covers, so only
// the one output pixel on a border between two source pixels mixes their
// colours and the picture stays as sharp as the window's size allows.
// (Smaller than the source, an output pixel mixes its two nearest.)
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/scaling/band_pool.h"

namespace pc::scaling {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The picture's place in a window of `width` x `height` pixels.
Rect PictureRect(int width, int height);

// A pointer position in the window as driver coordinates 0..virtualWidth-1,
// 0..virtualHeight-1: measured inside the picture, clamped at its edges so
// that the bars count as the nearest edge.
struct VirtualPoint {
  int x = 0, y = 0;
  bool operator==(const VirtualPoint&) const = default;
};
VirtualPoint WindowToVirtual(int x, int y, const Rect& picture, int virtualWidth, int virtualHeight);

// The parts of a frame of `width` x `height` pixels that differ from the one
// shown before: for each band of `band` rows that changed, the rectangle from
// its first to its last changed column.
std::vector<Rect> ChangedBands(const std::uint32_t* frame, const std::uint32_t* shown, int width, int height,
                               int band = 16);

// How an axis that is no whole multiple of the source is scaled: sharp
// (the border pixels mixed, as above) or nearest neighbour (each output pixel
// the source pixel under its centre, so the uneven widths spread evenly and
// no colour is mixed).
enum class Filter : unsigned char { Sharp, Nearest };

class PictureScaler {
 public:
  // Prepares scaling a source of srcW x srcH pixels to dstW x dstH.
  void Configure(int srcW, int srcH, int dstW, int dstH, Filter filter = Filter::Sharp);
  Filter filter() const { return filter_; }
  int SourceWidth() const { return srcW_; }
  int SourceHeight() const { return srcH_; }
  int Width() const { return static_cast<int>(cols_.size()); }
  int Height() const { return static_cast<int>(rows_.size()); }
  // True when both axes scale by whole factors (no filtering at all).
  bool Integral() const { return integralX_ && integralY_; }

  // The part of the scaled picture that depends on the source pixels of
  // `source` (clipped to the picture).
  Rect Affected(const Rect& source) const;

  // Scales the part `area` of the picture (picture coordinates) from `src`
  // (srcW x srcH, opaque pixels, `srcPitch` pixels a row) into `dst`, whose
  // pixel (0, 0) is the picture's top-left corner. A large area (a whole
  // picture) is shared out in bands to a few threads of the scaler's own.
  void Scale(const std::uint32_t* src, std::size_t srcPitch, std::uint32_t* dst, std::size_t dstPitch,
             const Rect& area);

  // Starts the threads a whole picture is scaled on, ahead of the first
  // (they sleep until it): a host may have them ready before its first
  // frame.
  void StartThreads();
  // Calls job(band) for each band 0..count-1 on the threads a whole picture
  // is scaled on (the caller's among them), for other work of one whole
  // frame that falls into independent bands (rendering it).
  void ShareOut(int count, const std::function<void(int)>& job);

 private:
  // One output pixel along an axis: the two source pixels it mixes and the
  // weight of the second, 0..256 (0: the first alone).
  struct Tap {
    int a = 0, b = 0;
    int weight = 0;
  };
  static std::vector<Tap> MakeTaps(int src, int dst, Filter filter, bool& integral);
  // `mixed` is room for a row's border pixels (srcW), the caller's own.
  void ScaleRow(const std::uint32_t* srcRow, std::uint32_t* out, int x0, int x1, std::uint32_t* mixed) const;
  // Source rows scaled across, the two a band's output rows mix, and the
  // border pixels of the row being scaled.
  struct RowPair {
    std::vector<std::uint32_t> a, b, mixed;
  };
  void ScaleBand(const std::uint32_t* src, std::size_t srcPitch, std::uint32_t* dst, std::size_t dstPitch, int x0,
                 int x1, int y0, int y1, RowPair& rows) const;

  int srcW_ = 0, srcH_ = 0;
  Filter filter_ = Filter::Sharp;
  bool integralX_ = false, integralY_ = false;
  std::vector<Tap> cols_, rows_;
  // The columns again when the picture is larger than the source and not a
  // whole multiple of it, by source pixel: the first output pixel it makes,
  // how many of its own follow, and the weight of the mixed pixel after them
  // (0: none).
  struct SourceRun {
    int start = -1, copies = 0, weight = 0;
  };
  std::vector<SourceRun> sourceRuns_;
  // Each source pixel's border weight, once for each of its four bytes: the
  // border pixels of a row are mixed four at a time.
  std::vector<std::uint16_t> borderWeights_;
  int longestRun_ = 0;  // the most pixels a source pixel writes
  std::vector<RowPair> bandRows_ = std::vector<RowPair>(1);  // one pair a band
  std::unique_ptr<BandPool> pool_;  // for a whole picture, started when one is first scaled
};

}  // namespace pc::scaling
