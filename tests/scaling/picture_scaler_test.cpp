#include "host/scaling/picture_scaler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pc::scaling {
namespace {

TEST(PictureRect, LargestFourToThreeCentred) {
  struct Case {
    int w, h;
    Rect want;
  } cases[] = {
      {1440, 1080, {0, 0, 1440, 1080}},
      {1920, 1080, {240, 0, 1440, 1080}},   // bars left and right
      {1440, 1200, {0, 60, 1440, 1080}},    // bars above and below
      {800, 600, {0, 0, 800, 600}},
      {1001, 600, {100, 0, 800, 600}},      // odd bar: the extra pixel goes right
      {641, 481, {0, 0, 641, 481}},
      {0, 600, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureRect(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(WindowToVirtual, MeasuresInsideThePictureAndClampsTheBars) {
  // Text mode: 640x200 driver coordinates, 8 a cell.
  const Rect sideBars{240, 0, 1440, 1080};   // a 1920x1080 window
  const Rect topBars{0, 60, 1440, 1080};     // a 1440x1200 window
  struct Case {
    Rect picture;
    int x, y;
    VirtualPoint want;
  } cases[] = {
      {sideBars, 0, 0, {0, 0}},          // in the left bar
      {sideBars, 239, 540, {0, 100}},
      {sideBars, 240, 0, {0, 0}},        // the picture's first pixel
      {sideBars, 1679, 1079, {639, 199}},  // its last
      {sideBars, 1919, 500, {639, 92}},  // in the right bar
      {sideBars, 240 + 18 * 9 + 9, 43 * 4 + 20, {72 + 4, 32 + 3}},  // mid-cell (10, 5), 1-based
      {topBars, 700, 0, {311, 0}},       // in the top bar
      {topBars, 700, 59, {311, 0}},
      {topBars, 700, 60, {311, 0}},
      {topBars, 700, 1139, {311, 199}},
      {topBars, 700, 1199, {311, 199}},  // in the bottom bar
      {topBars, -50, -50, {0, 0}},       // outside the window while a button is held
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowToVirtual(c.x, c.y, c.picture, 640, 200), c.want) << c.x << "," << c.y;
  }
  // Graphics mode: 640x480, one pixel of the picture a driver unit at 1x.
  EXPECT_EQ(WindowToVirtual(639 + 240, 479, {240, 0, 640, 480}, 640, 480), (VirtualPoint{639, 479}));
}

std::vector<std::uint32_t> Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  return px;
}

std::vector<std::uint32_t> ScaleAll(PictureScaler& s, const std::vector<std::uint32_t>& src, int sw) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(s.Width()) * static_cast<std::size_t>(s.Height()));
  s.Scale(src.data(), static_cast<std::size_t>(sw), out.data(), static_cast<std::size_t>(s.Width()),
          {0, 0, s.Width(), s.Height()});
  return out;
}

TEST(PictureScaler, WholeFactorsGiveBlocksOfEqualPixels) {
  PictureScaler s;
  s.Configure(640, 480, 1280, 960);
  EXPECT_TRUE(s.Integral());
  std::vector<std::uint32_t> src = Noise(640, 480, 1);
  std::vector<std::uint32_t> out = ScaleAll(s, src, 640);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      ASSERT_EQ(out[static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)],
                src[static_cast<std::size_t>(y / 2) * 640 + static_cast<std::size_t>(x / 2)]);
    }
  }
}

// Along a scaled axis, an output line is a copy of one source line or, on a
// border, a mix of the two lines that meet there, and each border gets at
// most one mixed line.
bool MixOf(std::uint32_t p, std::uint32_t a, std::uint32_t b) {
  double w = -1;
  for (int shift : {0, 8, 16}) {
    int pc = static_cast<int>((p >> shift) & 0xFF), ac = static_cast<int>((a >> shift) & 0xFF),
        bc = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(bc - ac) < 32) {
      if (std::abs(pc - ac) > std::abs(bc - ac) + 1) return false;
      continue;
    }
    double wc = static_cast<double>(pc - ac) / (bc - ac);
    if (wc < -0.01 || wc > 1.01) return false;
    if (w >= 0 && std::abs(w - wc) > 0.03) return false;
    w = wc;
  }
  return true;
}

void ExpectSharp(int src, int dst) {
  // Each source row its own colour, constant along the row.
  PictureScaler s;
  s.Configure(4, src, 4, dst);
  std::vector<std::uint32_t> img(static_cast<std::size_t>(4 * src));
  for (int y = 0; y < src; ++y) {
    for (int x = 0; x < 4; ++x) {
      img[static_cast<std::size_t>(y * 4 + x)] = 0xFF000000u | ((static_cast<std::uint32_t>(y) * 2654435761u) >> 8);
    }
  }
  auto row = [&](int k) { return img[static_cast<std::size_t>(k * 4)]; };
  std::vector<std::uint32_t> out = ScaleAll(s, img, 4);
  int cur = 0;  // the source row reached
  for (int y = 0; y < dst; ++y) {
    std::uint32_t p = out[static_cast<std::size_t>(y * 4)];
    if (p == row(cur)) continue;
    if (cur + 1 < src && p == row(cur + 1)) {
      ++cur;
      continue;
    }
    ASSERT_TRUE(cur + 1 < src && MixOf(p, row(cur), row(cur + 1)))
        << "row " << y << " is no copy and no border mix (" << src << "->" << dst << ")";
    ++cur;  // this border has had its mixed line
  }
  EXPECT_EQ(cur, src - 1);
}

TEST(PictureScaler, SharpBilinearMixesOnlyTheBorders) {
  ExpectSharp(400, 1080);  // text rows at 1440x1080
  ExpectSharp(400, 540);   // text rows at 720x540
  ExpectSharp(480, 1080);  // graphics at 2.25x
  ExpectSharp(720, 1000);
  ExpectSharp(640, 2160);
}

// The columns are scaled by a way of their own (source pixel by source
// pixel) and the rows by another (line by line, a whole picture in bands on
// several threads): both axes must come out alike, so stripes turned on
// their side and scaled are the scaled stripes turned. (Stripes, each column
// one colour: a pixel mixed along both axes may round differently by the
// order of the two.)
TEST(PictureScaler, ColumnsAndRowsAreScaledAlike) {
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{640, 480, 1440, 1080}, {720, 400, 1620, 1080}, {640, 400, 1000, 750}, {400, 300, 333, 250}};
  for (const Size& z : sizes) {
    std::vector<std::uint32_t> colours = Noise(z.sw, 1, 4);
    std::vector<std::uint32_t> src(static_cast<std::size_t>(z.sw) * static_cast<std::size_t>(z.sh)),
        turned(src.size());
    for (int y = 0; y < z.sh; ++y) {
      for (int x = 0; x < z.sw; ++x) {
        src[static_cast<std::size_t>(y * z.sw + x)] = colours[static_cast<std::size_t>(x)];
        turned[static_cast<std::size_t>(x * z.sh + y)] = colours[static_cast<std::size_t>(x)];
      }
    }
    PictureScaler s, t;
    s.Configure(z.sw, z.sh, z.dw, z.dh);
    t.Configure(z.sh, z.sw, z.dh, z.dw);
    std::vector<std::uint32_t> out = ScaleAll(s, src, z.sw), outTurned = ScaleAll(t, turned, z.sh);
    for (int y = 0; y < z.dh; ++y) {
      for (int x = 0; x < z.dw; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y * z.dw + x)], outTurned[static_cast<std::size_t>(x * z.dh + y)])
            << z.sw << "x" << z.sh << "->" << z.dw << "x" << z.dh << " at " << x << "," << y;
      }
    }
  }
}

TEST(PictureScaler, APartialUpdateEqualsAWholeOne) {
  struct Size {
    int sw, sh, dw, dh;
  } sizes[] = {{720, 400, 1440, 1080}, {640, 480, 1440, 1080}, {640, 480, 1280, 960}, {640, 480, 1000, 750},
               {720, 400, 600, 450}};
  const Rect changes[] = {{0, 0, 1, 1}, {719, 399, 1, 1}, {639, 479, 1, 1}, {100, 48, 9, 16}, {0, 200, 720, 16},
                          {300, 0, 1, 480}};
  for (const Size& z : sizes) {
    PictureScaler s;
    s.Configure(z.sw, z.sh, z.dw, z.dh);
    std::vector<std::uint32_t> before = Noise(z.sw, z.sh, 2);
    std::vector<std::uint32_t> out = ScaleAll(s, before, z.sw);
    for (const Rect& c : changes) {
      std::vector<std::uint32_t> after = before;
      std::vector<std::uint32_t> fresh = Noise(z.sw, z.sh, 3);
      for (int y = c.y; y < std::min(c.y + c.h, z.sh); ++y) {
        for (int x = c.x; x < std::min(c.x + c.w, z.sw); ++x) {
          after[static_cast<std::size_t>(y * z.sw + x)] = fresh[static_cast<std::size_t>(y * z.sw + x)];
        }
      }
      std::vector<std::uint32_t> partial = out;
      s.Scale(after.data(), static_cast<std::size_t>(z.sw), partial.data(), static_cast<std::size_t>(z.dw),
              s.Affected(c));
      ASSERT_EQ(partial, ScaleAll(s, after, z.sw))
          << z.sw << "x" << z.sh << "->" << z.dw << "x" << z.dh << " change at " << c.x << "," << c.y;
    }
  }
}

}  // namespace
// Nearest neighbour: every output pixel a copy of one source pixel, and the
// widths of the copies differ by at most one, spread along the axis.
TEST(PictureScaler, NearestCopiesOnePixelEachAndSpreadsTheRoundingEvenly) {
  const std::vector<std::uint32_t> img = {0xFF000001, 0xFF000002, 0xFF000003};
  struct Case {
    int dst;
    std::vector<int> widths;
  } cases[] = {{7, {2, 3, 2}}, {4, {1, 2, 1}}, {6, {2, 2, 2}}, {2, {1, 0, 1}}};
  for (const Case& c : cases) {
    PictureScaler s;
    s.Configure(3, 1, c.dst, 1, Filter::Nearest);
    std::vector<std::uint32_t> out = ScaleAll(s, img, 3);
    std::vector<int> widths(3, 0);
    for (std::uint32_t p : out) {
      ASSERT_TRUE(p >= 0xFF000001 && p <= 0xFF000003) << std::hex << p;
      ++widths[p - 0xFF000001];
    }
    EXPECT_EQ(widths, c.widths) << "3 -> " << c.dst;
  }
}

}  // namespace pc::scaling
