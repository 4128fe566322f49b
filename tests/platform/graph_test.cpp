// The graphics library: mode switches, clipping, circles, fills, images,
// text, and the Hershey glyph parser behind the stroked font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/hershey.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"

namespace {

using pc::TheMachine;

using test_support::QuietHost;

// Runs `body` in graphics mode, opened by InitGraph with detection.
void InGraphics(const std::function<void()>& body) {
  QuietHost host;
  // Tests draw inside the run and read the framebuffer after RunBody has returned, so the picture
  // has to outlast the run.
  pc::RunBody(host, [&] {
    Integer driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    body();
  }, {});
}

// Takes screen coordinates, not viewport ones, one byte a pixel, row after row. Nothing checks the
// range, so x and y must lie on the screen.
Byte Pixel(int x, int y) { return TheMachine().Framebuffer()[y * pc::GraphWidth + x]; }

using PixelSet = std::set<std::pair<int, int>>;

// Every screen pixel that is not 0.
PixelSet Inked() {
  PixelSet s;
  for (int y = 0; y < pc::GraphHeight; ++y) {
    for (int x = 0; x < pc::GraphWidth; ++x) {
      // A pixel drawn in colour 0 counts as untouched, so tests that use this draw in other
      // colours.
      if (Pixel(x, y) != 0) s.insert({x, y});
    }
  }
  return s;
}

// The edges are inclusive: a box from 10 to 30 is 21 pixels wide.
struct Box {
  int left, top, right, bottom;
};

// An empty set gives an inside-out box, left at 1 << 20 and right at -(1 << 20), which passes any
// test of the form "not beyond this edge".
Box Bounds(const PixelSet& s) {
  Box b{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (auto [x, y] : s) {
    b.left = std::min(b.left, x);
    b.top = std::min(b.top, y);
    b.right = std::max(b.right, x);
    b.bottom = std::max(b.bottom, y);
  }
  return b;
}

TEST(GraphMode, InitGraphDetectsVgaAndCloseGraphGoesBackToText) {
  Integer driver = -1, mode = -1;
  Word color = 0;
  Integer maxX = 0, maxY = 0;
  bool graphicsShown = false;
  Byte modeAfterClose = 0;
  bool textShownAfterClose = false;
  QuietHost host;
  pc::RunBody(host, [&] {
    driver = Detect;
    InitGraph(driver, mode, "");
    color = GetColor();
    maxX = GetMaxX();
    maxY = GetMaxY();
    graphicsShown = TheMachine().Display().graphics;
    CloseGraph();
    // Read inside the run, straight after CloseGraph, so that the values show what CloseGraph did
    // and not what the end of the run does.
    modeAfterClose = TheMachine().VideoMode();
    textShownAfterClose = !TheMachine().Display().graphics;
  }, {});
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, VGAHi);
  EXPECT_EQ(color, 15);
  EXPECT_EQ(maxX, 639);
  EXPECT_EQ(maxY, 479);
  EXPECT_TRUE(graphicsShown);
  EXPECT_EQ(modeAfterClose, 3);
  EXPECT_TRUE(textShownAfterClose);
}

// The second run never calls InitGraph. Colour 15 and position 0 must therefore come from a fresh
// state, not from the colour and viewport the first run left behind.
TEST(GraphMode, StateDoesNotOutliveARun) {
  InGraphics([] {
    SetColor(3);
    SetViewPort(10, 10, 20, 20, true);
  });
  Word color = 0;
  Integer x = -1;
  QuietHost host;
  pc::RunBody(host, [&] {
    color = GetColor();
    SetColor(9);
    PutPixel(5, 5, 9);  // not in graphics mode: nothing happens
    x = GetX();
  }, {});
  EXPECT_EQ(color, 15);
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(TheMachine().Display().graphics);
  EXPECT_TRUE(Inked().empty());
}

// GetColor gives back the value as it was set, while drawing uses its low four bits: 16 draws as
// 0, 17 as 1, and 65535 as 15.
TEST(GraphColor, ValuesOutsideSixteenDrawWithTheirLowBits) {
  struct Case {
    Word set;
    Byte drawn;
  };
  for (Case c : {Case{16, 0}, Case{static_cast<Word>(-1), 15}, Case{17, 1}, Case{14, 14}}) {
    Word kept = 0;
    InGraphics([&] {
      // The ground of 7 makes a circle in colour 0 visible, which it would not be on a black
      // screen.
      SetFillStyle(SolidFill, 7);
      Bar(0, 0, 20, 20);
      SetColor(c.set);
      kept = GetColor();
      Circle(10, 10, 5);
    });
    EXPECT_EQ(kept, c.set);
    // (15, 10) is the circle's rightmost pixel, 10 + 5. The centre keeps the bar's 7 because
    // Circle draws an outline only.
    EXPECT_EQ(Pixel(15, 10), c.drawn) << c.set;
    EXPECT_EQ(Pixel(10, 10), 7);
  }
}

TEST(GraphClip, ViewportClipsInclusiveOfItsEdges) {
  InGraphics([] {
    SetViewPort(100, 100, 199, 149, true);
    SetFillStyle(SolidFill, 4);
    // Coordinates count from the viewport's corner, so the bar asks for 90 to 600 across and is
    // cut to 100 to 199.
    Bar(-10, -10, 500, 500);
  });
  EXPECT_EQ(Bounds(Inked()).left, 100);
  EXPECT_EQ(Bounds(Inked()).top, 100);
  EXPECT_EQ(Bounds(Inked()).right, 199);
  EXPECT_EQ(Bounds(Inked()).bottom, 149);
  // The bounds alone would miss holes; the count of 100 columns by 50 rows shows that the area is
  // filled.
  EXPECT_EQ(Inked().size(), 100u * 50u);
}

TEST(GraphClip, EveryPrimitiveStaysInsideTheViewport) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"circle", [] { Circle(0, 0, 30); }},
      {"line", [] { Line(-50, 25, 150, 25); }},
      {"rectangle", [] { Rectangle(-5, -5, 50, 30); }},
      {"pieslice", [] { PieSlice(100, 50, 0, 360, 20); }},
      {"huge pieslice", [] { PieSlice(50, 25, 0, 360, 30000); }},  // fills only what shows
      {"text", [] {
         SetTextStyle(GothicFont, HorizDir, 5);
         OutTextXY(60, 20, "Clipped text");
       }},
      {"bitmap text", [] {
         SetTextStyle(DefaultFont, HorizDir, 3);
         OutTextXY(-10, 40, "ABCDEFGHIJ");
       }},
  };
  for (const auto& [name, primitive] : cases) {
    const std::function<void()>& draw = primitive;  // a lambda may not capture a structured binding in clang 14
    InGraphics([&] {
      SetViewPort(200, 200, 300, 250, true);
      draw();
    });
    PixelSet s = Inked();
    // Needed before the bounds are compared: a primitive that drew nothing would pass all four
    // edge checks.
    ASSERT_FALSE(s.empty()) << name;
    Box b = Bounds(s);
    EXPECT_GE(b.left, 200) << name;
    EXPECT_GE(b.top, 200) << name;
    EXPECT_LE(b.right, 300) << name;
    EXPECT_LE(b.bottom, 250) << name;
  }
}

// With clipping off the origin still shifts coordinates: the bar starts at 600 - 10 = 590 and 440
// - 10 = 430, and its far corner at (700, 540) is cut at the screen's edge. The pixel at (-600,
// -440) lands on (0, 0), outside the viewport.
TEST(GraphClip, ClippingOffStillStopsAtTheScreen) {
  InGraphics([] {
    SetViewPort(600, 440, 639, 479, false);
    SetFillStyle(SolidFill, 2);
    Bar(-10, -10, 100, 100);
    PutPixel(-600, -440, 5);
  });
  EXPECT_EQ(Pixel(590, 430), 2);
  EXPECT_EQ(Pixel(639, 479), 2);
  EXPECT_EQ(Pixel(589, 430), 0);
  EXPECT_EQ(Pixel(0, 0), 5);
}

TEST(GraphViewport, SetViewPortAndClearDeviceHomeTheCurrentPosition) {
  Integer afterMove[2], afterViewport[2], afterClear[2];
  InGraphics([&] {
    SetFillStyle(SolidFill, 6);
    Bar(0, 0, 639, 479);
    MoveTo(30, 40);
    afterMove[0] = GetX();
    afterMove[1] = GetY();
    SetViewPort(20, 20, 620, 460, true);
    afterViewport[0] = GetX();
    afterViewport[1] = GetY();
    // Moves away from the origin again, so that the zeros read after ClearDevice are its own work
    // and not left from SetViewPort.
    MoveTo(7, 7);
    ClearDevice();
    afterClear[0] = GetX();
    afterClear[1] = GetY();
    PutPixel(0, 0, 9);  // the viewport is kept
  });
  EXPECT_EQ(afterMove[0], 30);
  EXPECT_EQ(afterMove[1], 40);
  EXPECT_EQ(afterViewport[0], 0);
  EXPECT_EQ(afterViewport[1], 0);
  EXPECT_EQ(afterClear[0], 0);
  EXPECT_EQ(afterClear[1], 0);
  EXPECT_EQ(Inked(), (PixelSet{{20, 20}}));  // the whole screen was cleared
}

TEST(GraphCircle, MidpointCirclesAreSymmetricWithEachPixelOnce) {
  // Pixel counts of the midpoint rule, worked by hand for the small radii.
  struct Case {
    int radius;
    std::size_t pixels;
  };
  for (Case c : {Case{0, 1}, Case{1, 4}, Case{2, 12}, Case{3, 16}}) {
    EXPECT_EQ(pc::graph::CircleOffsets(c.radius).size(), c.pixels) << c.radius;
  }
  for (int r : {0, 1, 2, 3, 4, 5, 10, 16, 58, 80}) {
    std::vector<pc::graph::CirclePoint> pts = pc::graph::CircleOffsets(r);
    PixelSet s;
    for (auto p : pts) s.insert({p.dx, p.dy});
    // The set drops duplicates, so a smaller set means that some offset was listed twice.
    EXPECT_EQ(s.size(), pts.size()) << "a pixel twice at radius " << r;
    for (auto [x, y] : s) {
      // Four mirrors are enough: since they are asked of each pixel in the set, their combinations
      // give all eight symmetric positions.
      for (std::pair<int, int> m : {std::pair{-x, y}, {x, -y}, {y, x}, {-y, -x}}) {
        EXPECT_TRUE(s.count(m)) << r << ": (" << x << "," << y << ") has no mirror";
      }
      double d = std::sqrt(static_cast<double>(x * x + y * y));
      EXPECT_LT(std::abs(d - r), 0.75) << r;
    }
    if (r > 0) {
      EXPECT_TRUE(s.count({r, 0}) && s.count({0, r}) && s.count({-r, 0}) && s.count({0, -r})) << r;
    }
    // An unbroken outline: every pixel touches two others.
    for (auto [x, y] : s) {
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        // Counts the eight surrounding pixels, diagonals included; (dx || dy) leaves out the pixel
        // itself.
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && s.count({x + dx, y + dy});
      }
      // At radius 0 there is a single pixel with no neighbours, so the smallest circles are left
      // out.
      if (r > 1) {
        EXPECT_GE(neighbours, 2) << r;
      }
    }
  }
}

TEST(GraphCircle, DrawsItsOutlineAtTheViewportPosition) {
  InGraphics([] {
    SetViewPort(20, 20, 620, 460, true);
    SetColor(10);
    Circle(200, 300, 10);
  });
  PixelSet expected;
  // The centre is (200 + 20, 300 + 20) on the screen. Comparing whole sets catches stray pixels as
  // well as missing ones.
  for (auto p : pc::graph::CircleOffsets(10)) expected.insert({220 + p.dx, 320 + p.dy});
  EXPECT_EQ(Inked(), expected);
  EXPECT_EQ(Pixel(230, 320), 10);
}

TEST(GraphFill, PatternsAreAlignedToTheScreenWithClearBitsInTheBackground) {
  InGraphics([] {
    // A background other than 0 shows that the pattern's clear bits are painted in the background
    // colour and not skipped or left black.
    SetBkColor(2);
    SetFillStyle(CloseDotFill, 1);
    Bar(3, 5, 40, 30);
    // Neither 101 nor 77 is a multiple of 8, so a pattern that started at the viewport's corner
    // would be out of step with the first bar.
    SetViewPort(101, 77, 200, 200, true);
    Bar(0, 0, 37, 25);  // screen (101, 77)..(138, 102)
  });
  // A pixel's colour depends on its screen position alone: the second bar
  // repeats the cells of the first.
  int ones = 0;
  // One whole 8x8 cell of the pattern, well inside the first bar, serves as the reference.
  for (int y = 8; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) {
      Byte c = Pixel(x, y);
      EXPECT_TRUE(c == 1 || c == 2);
      ones += c == 1;
    }
  }
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 32);  // dots, not a solid fill
  for (int y = 77; y <= 102; ++y) {
    // The low three bits give the place in the cell: x = 101 has 5, so it is compared with column
    // 13.
    for (int x = 101; x <= 138; ++x) EXPECT_EQ(Pixel(x, y), Pixel(8 + (x & 7), 8 + (y & 7))) << x << "," << y;
  }
}

TEST(GraphFill, BarIncludesBothCornersAndDrawsNoOutline) {
  InGraphics([] {
    // A colour that differs from the fill, so that an outline would fail the check of each pixel
    // below.
    SetColor(14);
    SetFillStyle(SolidFill, 5);
    Bar(30, 20, 10, 12);  // corners in either order
  });
  PixelSet s = Inked();
  // Both ends count: 30 - 10 + 1 = 21 columns and 20 - 12 + 1 = 9 rows.
  EXPECT_EQ(s.size(), 21u * 9u);
  Box b = Bounds(s);
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.right, 30);
  EXPECT_EQ(b.top, 12);
  EXPECT_EQ(b.bottom, 20);
  for (auto [x, y] : s) EXPECT_EQ(Pixel(x, y), 5);
}

TEST(GraphFill, FullPieSliceIsADiscOutlinedInTheDrawingColour) {
  InGraphics([] {
    SetFillStyle(SolidFill, 4);
    PieSlice(319, 239, 0, 360, 10);
  });
  PixelSet outline;
  for (auto p : pc::graph::CircleOffsets(10)) outline.insert({319 + p.dx, 239 + p.dy});
  PixelSet s = Inked();
  // No SetColor was called, so the outline is in the colour InitGraph leaves, 15.
  for (auto xy : outline) EXPECT_EQ(Pixel(xy.first, xy.second), 15);
  for (auto [x, y] : s) {
    if (!outline.count({x, y})) {
      EXPECT_EQ(Pixel(x, y), 4) << x << "," << y;
    }
  }
  EXPECT_EQ(Pixel(319, 239), 4);
  EXPECT_EQ(Pixel(328, 239), 4);  // no radius line at angle 0
  EXPECT_EQ(Bounds(s).left, 309);
  EXPECT_EQ(Bounds(s).bottom, 249);
  // Filled: every row is one unbroken run.
  for (int y = 229; y <= 249; ++y) {
    int first = -1, last = -1, count = 0;
    for (int x = 300; x < 340; ++x) {
      if (Pixel(x, y) == 0) continue;
      if (first < 0) first = x;
      last = x;
      ++count;
    }
    // A gap makes the count fall short of the span. The middle row runs from 309 to 329, so it
    // must hold 21 pixels.
    EXPECT_EQ(count, last - first + 1) << y;
  }
}

// Angles start at the right and turn anticlockwise, while y grows downwards, so 0 to 90 covers x
// from 100 to 120 and y from 80 to 100.
TEST(GraphFill, QuarterPieSliceStaysInItsQuadrant) {
  InGraphics([] {
    SetFillStyle(SolidFill, 4);
    PieSlice(100, 100, 0, 90, 20);
  });
  Box b = Bounds(Inked());
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.bottom, 100);
  EXPECT_EQ(b.right, 120);
  EXPECT_EQ(b.top, 80);
  EXPECT_EQ(Pixel(110, 90), 4);
}

TEST(GraphImage, SizeGetAndXorPutTwiceRestoresTheScreen) {
  Word size = 0, whole = 1;
  std::vector<Byte> before, afterOne, afterTwo;
  InGraphics([&] {
    size = ImageSize(309, 229, 329, 249);
    whole = ImageSize(0, 0, 639, 479);
    SetFillStyle(SolidFill, 4);
    PieSlice(319, 239, 0, 360, 10);
    // GetImage gets a bare pointer and no length, so the buffer must be sized by ImageSize for the
    // same rectangle.
    std::vector<Byte> image(size);
    GetImage(309, 229, 329, 249, image.data());
    SetFillStyle(CloseDotFill, 1);
    Bar(50, 50, 589, 429);
    Rectangle(50, 50, 589, 429);
    const Byte* fb = TheMachine().Framebuffer();
    // Copies are needed, as fb points at the live screen, which the next PutImage changes.
    before.assign(fb, fb + pc::GraphWidth * pc::GraphHeight);
    PutImage(48, 49, image.data(), XORPut);
    afterOne.assign(fb, fb + pc::GraphWidth * pc::GraphHeight);
    PutImage(48, 49, image.data(), XORPut);
    afterTwo.assign(fb, fb + pc::GraphWidth * pc::GraphHeight);
  });
  // Four bytes beside the pixels, then 21 rows of 11 bytes, half of 21 rounded up: 235 in all.
  EXPECT_EQ(size, 4 + 11 * 21);
  EXPECT_EQ(whole, 0);  // over 64 KB
  // Without this a PutImage that did nothing would pass the restore check below.
  EXPECT_NE(afterOne, before);
  EXPECT_EQ(afterTwo, before);
  // The disc's centre lands at (58, 59) combined with the box beneath it.
  EXPECT_EQ(afterOne[59 * 640 + 58], before[59 * 640 + 58] ^ 4);
  // The image's corner, black in the image, leaves the box as it was.
  EXPECT_EQ(afterOne[49 * 640 + 48], before[49 * 640 + 48]);
}

TEST(GraphImage, PutImageIsClippedToTheViewport) {
  InGraphics([] {
    SetFillStyle(SolidFill, 9);
    Bar(0, 0, 9, 9);
    std::vector<Byte> image(ImageSize(0, 0, 9, 9));
    GetImage(0, 0, 9, 9, image.data());
    ClearDevice();
    SetViewPort(100, 100, 120, 120, true);
    PutImage(15, -4, image.data(), XORPut);  // sticks out right and above
    PutImage(-3, 18, image.data(), CopyPut); // sticks out left and below
  });
  PixelSet s = Inked();
  // The first image covers x 15 to 24 and y -4 to 5, of which 15 to 20 and 0 to 5 show: 6 by 6.
  // The second covers x -3 to 6 and y 18 to 27, of which 0 to 6 and 18 to 20 show: 7 by 3. They do
  // not overlap, so the counts add up.
  EXPECT_EQ(s.size(), 6u * 6u + 7u * 3u);
  Box b = Bounds(s);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 100);
  EXPECT_EQ(b.right, 120);
  EXPECT_EQ(b.bottom, 120);
}

TEST(GraphText, OutTextAdvancesAndOutTextXYDoesNot) {
  Integer widthAB = 0, widthA = 0, widthB = 0, afterOutText = 0, afterXY = 0, bitmapWidth = 0;
  Integer gothicHeight = 0;
  InGraphics([&] {
    SetTextStyle(GothicFont, HorizDir, 5);
    widthA = TextWidth("A");
    widthB = TextWidth("B");
    widthAB = TextWidth("AB");
    gothicHeight = TextHeight("A");
    MoveTo(10, 10);
    OutText("AB");
    afterOutText = GetX();
    OutTextXY(300, 300, "A");
    afterXY = GetX();
    SetTextStyle(DefaultFont, HorizDir, 2);
    bitmapWidth = TextWidth("Loading...");
  });
  EXPECT_GT(widthA, 10);
  // The two letters are rounded one by one and the pair once, which can differ by a pixel.
  EXPECT_NEAR(widthAB, widthA + widthB, 1);  // scaled once for the whole text
  EXPECT_EQ(afterOutText, 10 + widthAB);
  EXPECT_EQ(afterXY, afterOutText);
  // Ten characters, each 8 pixels wide at size 1 and 16 at size 2.
  EXPECT_EQ(bitmapWidth, 10 * 16);
  EXPECT_GT(gothicHeight, 20);
}

TEST(GraphText, StrokedSizeFiveIsFourThirdsOfSizeFour) {
  Integer w4 = 0, w5 = 0;
  InGraphics([&] {
    SetTextStyle(GothicFont, HorizDir, 4);
    w4 = TextWidth("Brakvane presents:");
    SetTextStyle(GothicFont, HorizDir, 5);
    w5 = TextWidth("Brakvane presents:");
  });
  // The division drops the fraction and each width is rounded on its own, hence the tolerance of
  // 2.
  EXPECT_NEAR(w5, w4 * 4 / 3, 2);
}

TEST(GraphText, TheTitleCaptionsFitSideBySide) {
  Integer presents = 0;
  InGraphics([&] {
    SetTextStyle(GothicFont, HorizDir, 5);
    presents = TextWidth("Brakvane presents:");
  });
  // The caption starts at x = 100, which leaves it less than 320 pixels.
  EXPECT_LT(100 + presents, 420);  // "Drox" follows at 420 on the same line
}

TEST(GraphText, BitmapFontDrawsBlocksAndLeavesTheBackground) {
  InGraphics([] {
    SetFillStyle(SolidFill, 3);
    Bar(0, 0, 100, 100);
    SetColor(12);
    SetTextStyle(DefaultFont, HorizDir, 2);
    OutTextXY(10, 10, "A");
  });
  int ink = 0;
  // At size 2 the 8x8 character fills 16 by 16 pixels, 10 to 25 both ways.
  for (int y = 10; y < 26; ++y) {
    for (int x = 10; x < 26; ++x) {
      Byte c = Pixel(x, y);
      // Any third colour would mean that the text painted its own background over the bar.
      ASSERT_TRUE(c == 12 || c == 3);
      if (c != 12) continue;
      ++ink;
      // Blocks of 2x2: the pixel's block partner columns and rows match.
      int bx = x - (x - 10) % 2, by = y - (y - 10) % 2;
      EXPECT_EQ(Pixel(bx, by), 12);
      EXPECT_EQ(Pixel(bx + 1, by + 1), 12);
    }
  }
  EXPECT_GT(ink, 0);
  EXPECT_EQ(ink % 4, 0);
  EXPECT_EQ(Pixel(26, 10), 3);
}

TEST(Hershey, ParsesMarginsStrokesAndWrappedRecords) {
  // Glyph "1": margins -4..4, a stroke of two points, pen up, one point. The
  // second record wraps after its header.
  pc::hershey::ParseResult r = pc::hershey::ParseJhf(
      "    1  5NVRFRT RQG\n"
      "\n"
      "   42  3\nJZPPTT\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.glyphs.size(), 2u);
  const pc::hershey::ParsedGlyph& a = r.glyphs[0];
  EXPECT_EQ(a.number, 1);
  // Each coordinate is a letter's distance from R: N is 4 before it and V 4 after, which gives the
  // margins.
  EXPECT_EQ(a.left, -4);
  EXPECT_EQ(a.right, 4);
  ASSERT_EQ(a.strokes.size(), 2u);
  // After the margin pair NV come RF, (0, -12), and RT, (0, 2). The pair of a blank and R lifts
  // the pen, so QG starts a new stroke at (-1, -11).
  EXPECT_EQ(a.strokes[0], (std::vector<pc::hershey::Point>{{0, -12}, {0, 2}}));
  EXPECT_EQ(a.strokes[1], (std::vector<pc::hershey::Point>{{-1, -11}}));
  const pc::hershey::ParsedGlyph& b = r.glyphs[1];
  EXPECT_EQ(b.number, 42);
  EXPECT_EQ(b.left, -8);
  ASSERT_EQ(b.strokes.size(), 1u);
  // The count of 3 includes the margins JZ, which leaves PP and TT as points.
  EXPECT_EQ(b.strokes[0], (std::vector<pc::hershey::Point>{{-2, -2}, {2, 2}}));
}

TEST(Hershey, RejectsBrokenRecords) {
  // In turn: a header cut short, a count that is no number, a count of 3 with only two pairs, and
  // a coordinate byte below the letters.
  for (const char* text : {"  1", "    1 xxJZ", "    1  3JZRR", "    1  2JZ\x01R"}) {
    EXPECT_NE(pc::hershey::ParseJhf(text).error, "") << text;
  }
}

TEST(Hershey, TheBuiltInGothicFontCoversPrintableAscii) {
  const pc::hershey::Font& f = pc::hershey::GothicFontData;
  EXPECT_EQ(f.firstChar, 32u);
  // Printable ASCII runs from 32 to 126, which is 95 characters.
  EXPECT_GE(f.glyphCount, 95u);
  EXPECT_EQ(f.glyphs[0].count, 0u);  // the blank
  for (char c : std::string_view("ABDGOXYZabegoxyz!:.")) {
    // Glyphs are stored from the blank on, so a character's index is its code less 32: A, 65, is
    // glyph 33.
    const pc::hershey::FontGlyph& g = f.glyphs[static_cast<unsigned char>(c) - 32];
    EXPECT_GT(g.count, 1u) << c;
    EXPECT_LT(g.inkLeft, g.inkRight) << c;
    // The first point must only move the pen; with the pen down it would have no point of this
    // glyph to draw from.
    EXPECT_EQ(f.points[g.first].penDown, 0) << c;
  }
  // y grows downwards, so the top of the capitals has the smaller value.
  EXPECT_LT(f.capTop, f.baseline);
  EXPECT_LE(f.baseline, f.bottom);
}

}  // namespace
