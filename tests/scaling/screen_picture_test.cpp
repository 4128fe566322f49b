#include "host/scaling/screen_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pc::scaling {
namespace {

constexpr int PictureW = 1000, PictureH = 750;  // no whole factor of 720x400: every border mixes

// The view points into this object's own arrays, so a copy would still show the memory of the
// first one. That is why edits take the Screen by reference.
struct Screen {
  std::array<Byte, TextPageBytes> text{};
  std::vector<Byte> framebuffer = std::vector<Byte>(static_cast<std::size_t>(GraphWidth) * GraphHeight);
  // One array serves both modes: text uses the first 25 entries, one a text row, and graphics one
  // for each scan line.
  std::array<std::uint64_t, GraphHeight> rowVersions{};
  DisplayView view;

  Screen() {
    std::mt19937 rng(5);
    for (int i = 0; i < TextPageBytes; i += 2) {
      text[static_cast<std::size_t>(i)] = static_cast<Byte>(rng());
      text[static_cast<std::size_t>(i) + 1] = static_cast<Byte>(rng() & 0x7F);  // nothing blinks yet
    }
    for (Byte& p : framebuffer) p = static_cast<Byte>(rng() & 15);
    view.text = text.data();
    view.framebuffer = framebuffer.data();
    // The cursor starts on cell (10, 5), the cell that a later step types into, so the two changes
    // meet in one place.
    view.cursorCol = 10;
    view.cursorRow = 5;
    view.cursorStart = 13;
    view.cursorEnd = 14;
  }
  // Returns a reference, so that a step can set the blink bit in place. The attribute is the odd
  // byte of each pair.
  Byte& Attr(int col, int row) { return text[static_cast<std::size_t>((row * TextCols + col) * 2 + 1)]; }

  // An edit of the screen, with its rows marked as the machine marks them
  // when `rows` (the view says which rows changed), else unmarked (the
  // view does not say: every row may have).
  void Change(const std::function<void(Screen&)>& edit, bool rows) {
    // Full copies from before the edit: rows are marked by comparing contents, so an edit need not
    // say what it touched.
    const auto oldText = text;
    const auto oldFramebuffer = framebuffer;
    const bool wasGraphics = view.graphics;
    edit(*this);
    // Raised before the rows are stamped, so that a changed row carries the new version and counts
    // as newer than the last frame.
    ++view.version;
    view.rowVersions = rows ? rowVersions.data() : nullptr;
    for (int r = 0; r < TextRows; ++r) {
      if (!std::equal(text.begin() + r * TextCols * 2, text.begin() + (r + 1) * TextCols * 2,
                      oldText.begin() + r * TextCols * 2)) {
        rowVersions[static_cast<std::size_t>(r)] = view.version;
      }
    }
    for (int y = 0; y < GraphHeight; ++y) {
      const auto at = static_cast<std::ptrdiff_t>(y) * GraphWidth;
      if (!std::equal(framebuffer.begin() + at, framebuffer.begin() + at + GraphWidth, oldFramebuffer.begin() + at)) {
        rowVersions[static_cast<std::size_t>(y)] = view.version;
      }
    }
    // Switching modes changes no byte of either memory, so no row would be marked although the
    // whole screen looks different.
    if (view.graphics != wasGraphics) view.wholeVersion = view.version;
  }
};

std::vector<std::uint32_t> WholePicture(const DisplayView& view, Nanos t) {
  ScreenPicture fresh(PixelFormat::Xrgb8888, true);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(PictureW) * PictureH);
  std::vector<Rect> areas;
  fresh.Draw(view, t, px.data(), PictureW, PictureW, PictureH, true, areas);
  return px;
}

bool Inside(const std::vector<Rect>& areas, int x, int y) {
  for (const Rect& a : areas) {
    // The right and bottom edges are outside: an area with x 10 and w 5 covers columns 10 to 14.
    if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) return true;
  }
  return false;
}

// One picture drawn on through blinks and changes equals a picture drawn
// whole each time, and every pixel that changed lies in the areas reported
// (the window sends only those to the screen). The cursor blinking back and
// forth comes from the frame kept from before.
// With the changed rows marked, and without (every row may have changed).
void DrawThroughBlinksAndChanges(bool rows) {
  Screen s;
  ScreenPicture picture(PixelFormat::Xrgb8888, true);
  // Kept from step to step. A pixel that a partial draw fails to update still has its old colour
  // and fails the comparison with the whole picture.
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(PictureW) * PictureH);
  Nanos t = 0;
  // Jumps to the moment of the next phase change instead of a fixed interval, so each blink step
  // lands exactly on a change.
  auto blink = [&](Screen&) { t = picture.NextBlink(s.view, t); };
  auto change = [&](const std::function<void(Screen&)>& edit) {
    // The edit is captured by copy because the returned function is stored in the list and runs
    // long after the argument is gone.
    return [edit, rows](Screen& screen) { screen.Change(edit, rows); };
  };
  struct Step {
    std::string what;
    std::function<void(Screen&)> apply;
  };
  const std::vector<Step> steps = {
      {"first frame", [](Screen&) {}},
      {"cursor off", blink},
      {"cursor on", blink},
      {"cursor off again", blink},
      {"cursor on again", blink},
      {"a typed cell", change([](Screen& sc) { sc.text[(5 * TextCols + 10) * 2] = 'A'; })},
      {"the cursor moves on", change([](Screen& sc) { sc.view.cursorCol = 11; })},
      {"cursor blinks at its new cell", blink},
      {"and back", blink},
      {"the mouse cursor", change([](Screen& sc) {
         sc.view.mouseShown = true;
         sc.view.mouseCol = 40;
         sc.view.mouseRow = 12;
       })},
      {"the mouse cursor moves a row down", change([](Screen& sc) { sc.view.mouseRow = 13; })},
      {"the cursor moves a row up", change([](Screen& sc) { sc.view.cursorRow = 4; })},
      {"a blinking cell", change([](Screen& sc) { sc.Attr(70, 20) |= 0x80; })},
      {"blink 1", blink},
      {"blink 2", blink},
      {"blink 3", blink},
      {"blink 4", blink},
      {"blink 5", blink},
      {"cursor hidden", change([](Screen& sc) { sc.view.cursorVisible = false; })},
      {"the cell blinks alone", blink},
      {"graphics", change([](Screen& sc) { sc.view.graphics = true; })},
      {"a pixel", change([](Screen& sc) { sc.framebuffer[1000] ^= 15; })},
      {"a band far down", change([](Screen& sc) { sc.framebuffer[GraphWidth * 470 + 600] ^= 15; })},
      {"text again", change([](Screen& sc) {
         // The cursor was hidden some steps ago. It has to be shown again, or the two blinks that
         // follow would have no phase to change.
         sc.view.graphics = false;
         sc.view.cursorVisible = true;
       })},
      {"cursor blinks after the mode", blink},
      {"and back after the mode", blink},
  };
  for (const Step& step : steps) {
    step.apply(s);
    const std::vector<std::uint32_t> before = shown;
    std::vector<Rect> areas;
    // The flag before areas does not ask for a full redraw, but the picture may still choose one,
    // as the result tells. The areas are then not checked.
    bool whole = picture.Draw(s.view, t, shown.data(), PictureW, PictureW, PictureH, false, areas);
    ASSERT_EQ(shown, WholePicture(s.view, t)) << step.what;
    EXPECT_FALSE(picture.Stale(s.view, t)) << step.what;
    if (whole) continue;
    for (int y = 0; y < PictureH; ++y) {
      for (int x = 0; x < PictureW; ++x) {
        std::size_t i = static_cast<std::size_t>(y) * PictureW + static_cast<std::size_t>(x);
        // Areas may be larger than the change; only a pixel that differs and lies outside them is
        // an error.
        if (before[i] != shown[i]) {
          ASSERT_TRUE(Inside(areas, x, y)) << step.what << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ScreenPicture, PartialFramesEqualWholeOnesThroughBlinksAndChanges) {
  DrawThroughBlinksAndChanges(false);
  DrawThroughBlinksAndChanges(true);
}

// A first frame over black (fresh memory in a window cleared to black)
// shows what a whole one shows, sends every pixel that is not black, and
// leaves the picture's state as a whole frame does: the cursor's blink and
// a change after it come out alike too. A screen mostly not black is drawn
// whole.
TEST(ScreenPicture, AFirstFrameOverBlackShowsWhatAWholeOneShows) {
  struct Case {
    std::string what;
    std::function<void(Screen&)> screen;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"a few words of text on black",
       [](Screen& sc) {
         for (int i = 0; i < TextPageBytes; i += 2) {
           sc.text[static_cast<std::size_t>(i)] = ' ';
           sc.text[static_cast<std::size_t>(i) + 1] = 0x07;
         }
         for (int col = 30; col < 42; ++col) sc.text[static_cast<std::size_t>((12 * TextCols + col) * 2)] = 'x';
       },
       false},
      {"a small shape in graphics",
       [](Screen& sc) {
         sc.view.graphics = true;
         std::fill(sc.framebuffer.begin(), sc.framebuffer.end(), Byte{0});
         for (int y = 200; y < 230; ++y) sc.framebuffer[static_cast<std::size_t>(y) * GraphWidth + 320] = 14;
       },
       false},
      {"a screen of colours", [](Screen&) {}, true},
  };
  auto same = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (((a[i] ^ b[i]) & 0x00FFFFFF) != 0) return false;  // the byte above the colour is no colour
    }
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s;
    s.Change(c.screen, true);
    ScreenPicture picture(PixelFormat::Xrgb8888, true);
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(PictureW) * PictureH, 0);
    std::vector<Rect> areas;
    EXPECT_EQ(picture.DrawOverBlack(s.view, 0, shown.data(), PictureW, PictureW, PictureH, areas), c.whole);
    const std::vector<std::uint32_t> whole = WholePicture(s.view, 0);
    EXPECT_TRUE(same(shown, whole));
    if (!c.whole) {
      for (int y = 0; y < PictureH; ++y) {
        for (int x = 0; x < PictureW; ++x) {
          if ((whole[static_cast<std::size_t>(y) * PictureW + static_cast<std::size_t>(x)] & 0x00FFFFFF) != 0) {
            ASSERT_TRUE(Inside(areas, x, y)) << x << "," << y;
          }
        }
      }
    }
    Nanos t = picture.NextBlink(s.view, 0);
    if (t == NoDeadline) t = 0;
    picture.Draw(s.view, t, shown.data(), PictureW, PictureW, PictureH, false, areas);
    EXPECT_TRUE(same(shown, WholePicture(s.view, t))) << "after the blink";
    s.Change([](Screen& sc) { sc.text[(12 * TextCols + 31) * 2] = 'y'; sc.framebuffer[GraphWidth * 210 + 330] = 9; }, true);
    picture.Draw(s.view, t, shown.data(), PictureW, PictureW, PictureH, false, areas);
    EXPECT_TRUE(same(shown, WholePicture(s.view, t))) << "after a change";
  }
}

// What can go stale: the content, a shown cursor's phase, a blinking
// cell's phase; nothing else moves the next blink.
TEST(ScreenPicture, StaleOnlyWhenAPhaseThatShowsChanges) {
  Screen s;
  ScreenPicture picture(PixelFormat::Xrgb8888, true);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(PictureW) * PictureH);
  std::vector<Rect> areas;
  picture.Draw(s.view, 0, px.data(), PictureW, PictureW, PictureH, true, areas);
  const Nanos cursorChange = picture.NextBlink(s.view, 0);
  EXPECT_NE(cursorChange, NoDeadline);
  // One nanosecond before the deadline the frame still holds, and at the deadline it does not, so
  // NextBlink and Stale must agree exactly.
  EXPECT_FALSE(picture.Stale(s.view, cursorChange - 1));
  EXPECT_TRUE(picture.Stale(s.view, cursorChange));

  s.view.cursorVisible = false;
  // The view is edited directly here, without Change, so the version has to be raised by hand for
  // the edit to be noticed.
  ++s.view.version;
  picture.Draw(s.view, 0, px.data(), PictureW, PictureW, PictureH, false, areas);
  // The attributes were made without bit 7, so with the cursor hidden nothing on the screen blinks
  // and there is no next change.
  EXPECT_EQ(picture.NextBlink(s.view, 0), NoDeadline);
  // Ten seconds span many blink phases, yet none of them shows.
  EXPECT_FALSE(picture.Stale(s.view, 10 * NanosPerSecond));

  s.view.graphics = true;
  ++s.view.version;
  EXPECT_TRUE(picture.Stale(s.view, 0));
  picture.Draw(s.view, 0, px.data(), PictureW, PictureW, PictureH, false, areas);
  EXPECT_EQ(picture.NextBlink(s.view, 0), NoDeadline);
  EXPECT_FALSE(picture.Stale(s.view, 10 * NanosPerSecond));
}

}  // namespace
}  // namespace pc::scaling
