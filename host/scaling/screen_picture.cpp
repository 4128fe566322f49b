#include "host/scaling/screen_picture.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/vga_timing.h"

namespace pc::scaling {
namespace {

constexpr int SourceBand = 16;  // rows compared at a time when looking for changes
// From this many bands to render on, they are shared out to the scaler's
// threads; fewer (a typed character, the ball of drox's title) cost less
// than waking them.
constexpr int ParallelBands = 8;

}  // namespace

ScreenPicture::ScreenPicture(PixelFormat format, bool nineDot) : renderer_(format), nineDot_(nineDot) {}

FrameSize ScreenPicture::SizeOf(const DisplayView& view) const {
  RenderOptions options;
  options.nineDot = nineDot_;
  return RenderSize(view, options);
}

bool ScreenPicture::AnyBlinks(const DisplayView& view) const {
  if (view.version != blinkVersion_) {
    blinkVersion_ = view.version;
    anyBlinks_ = !view.graphics && AnyCellBlinks(view);
  }
  return anyBlinks_;
}

ScreenPicture::Shows ScreenPicture::ShowsAt(const DisplayView& view, Nanos blinkTime) const {
  Shows shows;
  shows.version = view.version;
  shows.size = SizeOf(view);
  shows.blinkOn = !AnyBlinks(view) || BlinkOnAt(blinkTime);
  shows.textCursor = drawsTextCursor_ && !view.graphics && view.cursorVisible && CursorOnAt(blinkTime);
  if (shows.textCursor) shows.cursorRow = view.cursorRow;
  if (view.mouseShown && !view.graphics) shows.mouseRow = view.mouseRow;
  return shows;
}

void ScreenPicture::RenderChanges(const DisplayView& view, const Shows& want, bool all, bool compare) {
  const int width = want.size.width, height = want.size.height;
  const auto pitch = static_cast<std::size_t>(width);
  before_.resize(pitch * static_cast<std::size_t>(height));
  const int bands = (height + SourceBand - 1) / SourceBand;
  // A band may differ from the frame in before_ where video memory changed
  // since that frame, on a row a cursor is or was drawn on, and anywhere
  // when a blinking cell changes its phase. Outside them before_ and
  // frame_ are alike as well (frame_ is the later of the two).
  std::vector<bool>& redo = redoBands_;
  redo.assign(static_cast<std::size_t>(bands), all);
  if (!all) {
    all = view.version < shown_.version || view.version < shownBefore_.version;  // a new run of the machine
    all = all || want.blinkOn != shownBefore_.blinkOn || want.blinkOn != shown_.blinkOn;
    const int rowHeight = view.graphics ? 1 : CellHeight;
    for (int b = 0; b < bands && !all; ++b) {
      for (int row = b * SourceBand / rowHeight; row < std::min(height, (b + 1) * SourceBand) / rowHeight; ++row) {
        if (view.RowVersion(row) > shownBefore_.version) {
          redo[static_cast<std::size_t>(b)] = true;
          break;
        }
      }
    }
    for (const Shows* s : std::array<const Shows*, 3>{&want, &shown_, &shownBefore_}) {
      for (int row : {s->cursorRow, s->mouseRow}) {
        const int band = row * CellHeight / SourceBand;
        if (row >= 0 && band < bands) redo[static_cast<std::size_t>(band)] = true;
      }
    }
    if (all) redo.assign(redo.size(), true);
  }
  RenderOptions options;
  options.nineDot = nineDot_;
  options.blinkOn = want.blinkOn;
  options.textCursor = want.textCursor;
  options.mouseCursor = true;
  differ_.clear();
  std::vector<int>& todo = todoBands_;
  todo.clear();
  for (int b = 0; b < bands; ++b) {
    if (redo[static_cast<std::size_t>(b)]) todo.push_back(b);
  }
  auto renderBand = [&](int band, std::vector<Rect>& differs) {
    const int y0 = band * SourceBand, y1 = std::min(height, (band + 1) * SourceBand);
    renderer_.RenderRows(view, options, before_.data(), pitch, y0, y1);
    if (!compare) return;
    const std::size_t at = static_cast<std::size_t>(y0) * pitch;
    for (Rect r : ChangedBands(before_.data() + at, frame_.data() + at, width, y1 - y0, SourceBand)) {
      r.y += y0;
      differs.push_back(r);
    }
  };
  if (static_cast<int>(todo.size()) < ParallelBands) {
    for (int band : todo) renderBand(band, differ_);
    return;
  }
  // Most of a frame (a whole one, a full repaint): its bands are rendered
  // and compared on the scaler's threads, each into a list of its own, kept
  // in the bands' order.
  bandDiffers_.resize(todo.size());
  for (std::vector<Rect>& d : bandDiffers_) d.clear();
  scaler_.ShareOut(static_cast<int>(todo.size()),
                   [&](int i) { renderBand(todo[static_cast<std::size_t>(i)], bandDiffers_[static_cast<std::size_t>(i)]); });
  for (const std::vector<Rect>& d : bandDiffers_) differ_.insert(differ_.end(), d.begin(), d.end());
}

bool ScreenPicture::Stale(const DisplayView& view, Nanos blinkTime) const { return ShowsAt(view, blinkTime) != shown_; }

Nanos ScreenPicture::NextBlink(const DisplayView& view, Nanos blinkTime) const {
  Nanos next = NoDeadline;
  if (drawsTextCursor_ && !view.graphics && view.cursorVisible) next = std::min(next, NextCursorChange(blinkTime));
  if (AnyBlinks(view)) next = std::min(next, NextBlinkChange(blinkTime));
  return next;
}

bool ScreenPicture::Draw(const DisplayView& view, Nanos blinkTime, std::uint32_t* picture, std::size_t pitch,
                         int width, int height, bool whole, std::vector<Rect>& areas) {
  const Shows want = ShowsAt(view, blinkTime);
  whole = whole || want.size != shown_.size || scaler_.Width() != width || scaler_.Height() != height ||
          scaler_.filter() != filter_;
  const auto sourcePitch = static_cast<std::size_t>(want.size.width);
  if (!whole && beforeKnown_ && want == shownBefore_) {
    // Back to the frame shown before last (the cursor's blink): the same
    // areas differ as when it was left.
    frame_.swap(before_);
    std::swap(shown_, shownBefore_);
  } else {
    RenderChanges(view, want, whole || !beforeKnown_, !whole);
    frame_.swap(before_);
    shownBefore_ = std::exchange(shown_, want);
    beforeKnown_ = !whole;
  }
  if (whole) {
    if (scaler_.SourceWidth() != want.size.width || scaler_.SourceHeight() != want.size.height ||
        scaler_.Width() != width || scaler_.Height() != height || scaler_.filter() != filter_) {
      scaler_.Configure(want.size.width, want.size.height, width, height, filter_);
    }
    scaler_.Scale(frame_.data(), sourcePitch, picture, pitch, {0, 0, width, height});
    return true;
  }
  ScaleDiffering(picture, pitch, areas);
  return false;
}

void ScreenPicture::ScaleDiffering(std::uint32_t* picture, std::size_t pitch, std::vector<Rect>& areas) {
  const auto sourcePitch = static_cast<std::size_t>(scaler_.SourceWidth());
  for (const Rect& band : differ_) {
    Rect area = scaler_.Affected(band);
    if (area.Empty()) continue;
    scaler_.Scale(frame_.data(), sourcePitch, picture, pitch, area);
    areas.push_back(area);
  }
}

bool ScreenPicture::DrawOverBlack(const DisplayView& view, Nanos blinkTime, std::uint32_t* picture, std::size_t pitch,
                                  int width, int height, std::vector<Rect>& areas) {
  const Shows want = ShowsAt(view, blinkTime);
  RenderChanges(view, want, true, false);
  frame_.swap(before_);
  shownBefore_ = std::exchange(shown_, want);
  beforeKnown_ = false;
  scaler_.Configure(want.size.width, want.size.height, width, height, filter_);
  // Each band's columns from its first pixel that is not black to its
  // last (the renderer's black is its colour 0).
  const int w = want.size.width, h = want.size.height;
  const std::uint32_t black = renderer_.Colour(0);
  differ_.clear();
  long notBlack = 0;
  for (int y0 = 0; y0 < h; y0 += SourceBand) {
    const int y1 = std::min(h, y0 + SourceBand);
    int left = w, right = -1;
    for (int y = y0; y < y1; ++y) {
      const std::uint32_t* row = frame_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      int x = 0;
      while (x < left && row[x] == black) ++x;
      left = std::min(left, x);
      int r = w - 1;
      while (r > right && row[r] == black) --r;
      right = std::max(right, r);
    }
    if (right < left) continue;
    differ_.push_back({left, y0, right - left + 1, y1 - y0});
    notBlack += static_cast<long>(right - left + 1) * (y1 - y0);
  }
  // Parts are scaled one after the other, a whole picture on all the
  // scaler's threads at once: where most of it is not black, all of it.
  if (notBlack * 2 > static_cast<long>(w) * h) {
    scaler_.Scale(frame_.data(), static_cast<std::size_t>(w), picture, pitch, {0, 0, width, height});
    return true;
  }
  ScaleDiffering(picture, pitch, areas);
  return false;
}

}  // namespace pc::scaling
