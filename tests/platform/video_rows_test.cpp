// Every way the programs write the screen marks the rows it changed, and
// only about those: the hosts render only marked rows again, so a row left
// unmarked would show stale pixels.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"

namespace {

using pc::TheMachine;

enum class Mode { Graphics, Text80, Text40 };

// write runs only after the test has set the mode and filled the screen with noise. A mostRows of
// 0 is a stricter case: it may change no row and mark none.
struct Case {
  std::string what;
  Mode mode;
  std::function<void()> write;
  int mostRows;  // rows it may mark at most
};

// The screen's rows as the view shows them: pixel rows, or rows of 80 cells.
std::vector<std::vector<Byte>> Rows(const pc::DisplayView& view) {
  std::vector<std::vector<Byte>> rows;
  const int count = view.graphics ? pc::GraphHeight : pc::TextRows;
  const int bytes = view.graphics ? pc::GraphWidth : pc::TextCols * 2;
  const Byte* at = view.graphics ? view.framebuffer : view.text;
  // Each row is copied out of live video memory. A view alone could not serve as the picture from
  // before, since the write would change it too.
  for (int r = 0; r < count; ++r) rows.emplace_back(at + r * bytes, at + (r + 1) * bytes);
  return rows;
}

// Noise everywhere, so that any write changes what it covers.
void Fill(bool graphics) {
  std::mt19937 rng(3);
  Byte* at = graphics ? TheMachine().Framebuffer() : TheMachine().TextPage();
  const int bytes = graphics ? pc::GraphWidth * pc::GraphHeight : pc::TextPageBytes;
  // Pixels are kept to the 16 colours and text bytes below 80h. The fixed seed gives the same
  // noise on each run.
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<Byte>(rng() & (graphics ? 15 : 0x7F));
  // The bytes went in through a raw pointer, so the change is announced by hand. The test reads
  // its starting version after this, so the fill does not count as part of the write.
  TheMachine().VideoChanged();
}

const std::vector<Case>& Cases() {
  // The limits follow from the rows covered, both ends included: a line from y 20 to 40 has 21,
  // and a pie slice of radius 40 has 81. In the window of rows 10 to 20, GotoXY(1, 4) is screen
  // row 13, so inserting or deleting a line moves rows 13 to 20, which is 8. The word at 3 * 160 +
  // 159 has its low byte at the end of one row and its high byte at the start of the next.
  static const std::vector<Case> cases = {
      {"a pixel", Mode::Graphics, [] { PutPixel(5, 7, 14); }, 1},
      {"a line", Mode::Graphics, [] { Line(10, 20, 300, 40); }, 21},
      {"a patterned bar", Mode::Graphics, [] { SetFillStyle(HatchFill, 9); Bar(30, 50, 200, 60); }, 11},
      {"a bar outside the viewport", Mode::Graphics, [] { SetViewPort(0, 0, 100, 100, true); Bar(200, 10, 300, 20); }, 0},
      {"a rectangle", Mode::Graphics, [] { Rectangle(40, 300, 90, 320); }, 21},
      {"a circle", Mode::Graphics, [] { Circle(320, 240, 30); }, 61},
      {"a pie slice", Mode::Graphics, [] { SetFillStyle(SolidFill, 4); PieSlice(200, 200, 30, 200, 40); }, 81},
      {"an image put with XOR", Mode::Graphics, [] {
         // The corners are inclusive, so the image is 21 pixels high and lands on rows 150 to 170.
         std::vector<Byte> image(ImageSize(0, 0, 20, 20));
         GetImage(0, 0, 20, 20, image.data());
         PutImage(100, 150, image.data(), XORPut);
       }, 21},
      {"an image clipped by the viewport", Mode::Graphics, [] {
         std::vector<Byte> image(ImageSize(0, 0, 20, 20));
         GetImage(0, 0, 20, 20, image.data());
         // Set after GetImage, so that only the put is clipped. The image would cover rows 90 to
         // 110; the viewport ends at 100, which leaves 11.
         SetViewPort(0, 0, 639, 100, true);
         PutImage(50, 90, image.data(), CopyPut);
       }, 11},
      {"bitmap text", Mode::Graphics, [] { OutTextXY(10, 400, "drox"); }, 8},
      {"stroked text", Mode::Graphics, [] { SetTextStyle(GothicFont, HorizDir, 5); OutTextXY(100, 5, "Brakvane"); }, 80},
      {"the device cleared", Mode::Graphics, [] { ClearDevice(); }, pc::GraphHeight},
      {"typed text", Mode::Text80, [] { GotoXY(5, 5); Write("abc"); }, 1},
      {"text that wraps", Mode::Text80, [] { GotoXY(78, 3); Write("wrapping"); }, 2},
      {"a line feed at the bottom scrolls", Mode::Text80, [] { GotoXY(1, 25); WriteLn("x"); }, 25},
      {"a window cleared", Mode::Text80, [] { Window(10, 5, 30, 15); ClrScr(); }, 11},
      {"the end of a line cleared", Mode::Text80, [] { GotoXY(40, 9); ClrEol(); }, 1},
      {"a line inserted in a window", Mode::Text80, [] { Window(1, 10, 80, 20); GotoXY(1, 4); InsLine(); }, 8},
      {"a line deleted in a window", Mode::Text80, [] { Window(1, 10, 80, 20); GotoXY(1, 4); DelLine(); }, 8},
      {"a byte of video memory", Mode::Text80, [] { SetMemB(ColorTextSeg, 12 * 160 + 7, 0x4E); }, 1},
      {"a word across two rows", Mode::Text80, [] { SetMemW(ColorTextSeg, 3 * 160 + 159, 0x1234); }, 2},
      {"forty columns", Mode::Text40, [] { GotoXY(30, 20); Write("forty"); }, 1},
  };
  return cases;
}

TEST(VideoRows, EveryWriteMarksTheRowsItChanged) {
  for (const Case& c : Cases()) {
    test_support::RunQuiet([&] {
      if (c.mode == Mode::Graphics) {
        Integer driver = Detect, mode = 0;
        InitGraph(driver, mode, "");
      } else {
        TextMode(c.mode == Mode::Text40 ? CO40 : CO80);
      }
      Fill(c.mode == Mode::Graphics);
      // Taken after the fill and before the write: a row version above this number can only come
      // from the write.
      const std::uint64_t before = TheMachine().Display().version;
      const std::vector<std::vector<Byte>> old = Rows(TheMachine().Display());
      c.write();
      const pc::DisplayView view = TheMachine().Display();
      // The version must move even for the bar outside the viewport, which marks no row.
      EXPECT_GT(view.version, before) << c.what;
      const std::vector<std::vector<Byte>> now = Rows(view);
      int marked = 0, changed = 0;
      for (std::size_t r = 0; r < now.size(); ++r) {
        // A row's version is compared with the start and not with the new version, since one write
        // may raise the version several times.
        const bool isMarked = view.RowVersion(static_cast<int>(r)) > before;
        marked += isMarked;
        if (now[r] != old[r]) {
          ++changed;
          // This holds in one direction only. A row may be marked without having changed, within
          // the limit checked below.
          EXPECT_TRUE(isMarked) << c.what << ": row " << r << " changed unmarked";
        }
      }
      // A write that changed nothing would pass the check above without testing it, so each case
      // must change a row exactly when its limit allows one.
      EXPECT_EQ(changed > 0, c.mostRows > 0) << c.what << " changed " << changed << " rows";
      // Without an upper limit, marking the whole screen at each write would pass too.
      EXPECT_LE(marked, c.mostRows) << c.what;
    });
  }
}

// The cursors are drawn over video memory: moving them moves the display's
// version but marks no row of it.
TEST(VideoRows, CursorsMoveTheVersionAndMarkNoRow) {
  test_support::RunQuiet([] {
    TextMode(CO80);
    const std::uint64_t before = TheMachine().Display().version;
    GotoXY(20, 10);
    TheMachine().mouse().Show();
    TheMachine().mouse().MoveTo(300, 100);
    const pc::DisplayView view = TheMachine().Display();
    EXPECT_GT(view.version, before);
    // Rows keep the version of their last change, which may be older than the start, so the check
    // is "not above" and not "equal".
    for (int r = 0; r < pc::TextRows; ++r) EXPECT_LE(view.RowVersion(r), before) << "row " << r;
  });
}

}  // namespace
