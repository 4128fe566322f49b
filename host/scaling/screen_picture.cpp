#include "host/scaling/screen_picture.h"

#include <algorithm>
#include <utility>

#include "platform/vga_timing.h"

namespace pc::scaling {
namespace {

constexpr int SourceBand = 16;  // rows compared at a time when looking for changes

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
  return shows;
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
    before_.resize(sourcePitch * static_cast<std::size_t>(want.size.height));
    RenderOptions options;
    options.nineDot = nineDot_;
    options.blinkOn = want.blinkOn;
    options.textCursor = want.textCursor;
    options.mouseCursor = true;
    renderer_.Render(view, options, before_.data(), sourcePitch);
    if (!whole) differ_ = ChangedBands(before_.data(), frame_.data(), want.size.width, want.size.height, SourceBand);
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
  for (const Rect& band : differ_) {
    Rect area = scaler_.Affected(band);
    if (area.Empty()) continue;
    scaler_.Scale(frame_.data(), sourcePitch, picture, pitch, area);
    areas.push_back(area);
  }
  return false;
}

}  // namespace pc::scaling
