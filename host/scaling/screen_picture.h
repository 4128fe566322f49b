// The emulated screen as a host's picture, for every host that shows it as
// pixels (the window and the web host): drawn by the VGA renderer with the
// blink and cursor phases of a moment, scaled sharply (PictureScaler) to the
// picture's size, and after the first frame only the parts that changed
// drawn again.
//
// A host asks Stale whether what it shows is out of date, NextBlink when a
// blink will make it so, and Draw for the new frame. Only the rows whose
// video memory changed since (DisplayView::RowVersion) and those of the
// cursors are rendered and compared again. While the program waits, the
// text cursor blinks between two frames: the frame shown before last is
// kept, and when it is the one wanted again it is shown without rendering or
// comparing the screen anew (only the cells that differ are scaled again).
#pragma once
#include <cstdint>
#include <vector>

#include "host/scaling/picture_scaler.h"
#include "platform/host.h"
#include "platform/vga_render.h"

namespace pc::scaling {

class ScreenPicture {
 public:
  // Pixels in `format`; text in 9-dot cells (720x400) or 8-dot ones (640x400).
  ScreenPicture(PixelFormat format, bool nineDot);

  // How an axis that is no whole multiple is scaled (Filter::Sharp unless set).
  void SetFilter(Filter filter) { filter_ = filter; }
  // Whether the text cursor is drawn into the picture (it is unless set):
  // a host that shows it apart from the picture keeps the picture still
  // while the cursor blinks.
  void SetDrawsTextCursor(bool draws) { drawsTextCursor_ = draws; }

  // Starts the threads a whole frame is drawn on, ahead of the first.
  void StartThreads() { scaler_.StartThreads(); }

  // The size of the frame `view` renders at.
  FrameSize SizeOf(const DisplayView& view) const;
  // The size of the frame drawn last ({} before the first).
  FrameSize Size() const { return shown_.size; }
  // The display version the frame drawn last shows.
  std::uint64_t ShownVersion() const { return shown_.version; }

  // Whether the frame drawn last differs from what `view` shows at the blink
  // time `blinkTime` (its content, or the phase of a blink it shows).
  bool Stale(const DisplayView& view, Nanos blinkTime) const;
  // The first blink time after `blinkTime` at which a blink changes what
  // `view` shows; NoDeadline when nothing on it blinks.
  Nanos NextBlink(const DisplayView& view, Nanos blinkTime) const;

  // Draws `view` at `blinkTime` into `picture` (width x height pixels,
  // `pitch` pixels a row, 0xXXRRGGBB or the format's bytes). All of it when
  // `whole`, or when the picture's or the frame's size changed; else only the
  // parts that changed since the last Draw, whose areas (picture coordinates)
  // are added to `areas`. True when it drew the whole picture.
  bool Draw(const DisplayView& view, Nanos blinkTime, std::uint32_t* picture, std::size_t pitch, int width,
            int height, bool whole, std::vector<Rect>& areas);
  // The same for a first frame on a picture that is black already (fresh
  // memory, and a window the window system clears to black): only what is
  // not black is drawn, and its areas added to `areas`; but all of it (true)
  // when most of it is not black.
  bool DrawOverBlack(const DisplayView& view, Nanos blinkTime, std::uint32_t* picture, std::size_t pitch, int width,
                     int height, std::vector<Rect>& areas);

 private:
  // What a frame shows: the renderer's output depends on nothing else. A
  // phase that cannot change the frame (no blinking cell, no cursor, the
  // graphics screen) is held at one value, so that frames alike are known
  // to be alike.
  struct Shows {
    std::uint64_t version = ~0ull;
    bool blinkOn = true, textCursor = false;
    FrameSize size{};
    // The rows of cells the text cursor and the mouse's text cursor are
    // drawn on; -1 for none.
    int cursorRow = -1, mouseRow = -1;
    bool operator==(const Shows&) const = default;
  };
  Shows ShowsAt(const DisplayView& view, Nanos blinkTime) const;
  bool AnyBlinks(const DisplayView& view) const;
  // Renders into before_, which shows shownBefore_, what `want` shows (all
  // of it when `all`, else only the bands that can differ) and, when
  // `compare`, sets differ_ to where it then differs from frame_.
  void RenderChanges(const DisplayView& view, const Shows& want, bool all, bool compare);
  // Scales the areas of differ_ into the picture, and adds them to `areas`.
  void ScaleDiffering(std::uint32_t* picture, std::size_t pitch, std::vector<Rect>& areas);

  VgaRenderer renderer_;
  bool nineDot_;
  Filter filter_ = Filter::Sharp;
  bool drawsTextCursor_ = true;
  PictureScaler scaler_;
  // The frame shown and the one before it, and the source areas in which
  // they differ (none known after a whole picture).
  std::vector<std::uint32_t> frame_, before_;
  Shows shown_, shownBefore_;
  bool beforeKnown_ = false;
  std::vector<Rect> differ_;
  std::vector<bool> redoBands_;  // the source bands RenderChanges renders
  std::vector<int> todoBands_;   // the same as a list
  std::vector<std::vector<Rect>> bandDiffers_;  // where each band of todoBands_ differs
  // Whether any cell of the display version `blinkVersion_` blinks: looked
  // at once a version.
  mutable std::uint64_t blinkVersion_ = ~0ull;
  mutable bool anyBlinks_ = false;
};

}  // namespace pc::scaling
