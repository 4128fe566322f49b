// The window's film key on a private X server: Ctrl+F6 starts a film and
// says so, Ctrl+F6 again writes it beside the screenshots, and the film ends
// on the picture the window showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/film/film_decode.h"
#include "tests/sdl/xvfb_harness.h"
#include "platform/vga_palette.h"
#include "tests/support/files.h"

namespace pc::sdl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The share of the text page's pixels (9-dot cells, no cursors) that the
// film's frame shows in another colour, looked at in the middle of each.
// The video codec blurs the edges of thin strokes a little.
double Mismatch(const test_support::RgbImage& frame, const std::vector<unsigned char>& page) {
  constexpr int W = 720, H = 400;
  const std::vector<std::uint8_t> want = RenderTextPage(page, true);
  std::size_t bad = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const Rgb got = frame.At((2 * x + 1) * frame.width / (2 * W), (2 * y + 1) * frame.height / (2 * H));
      const Rgb& c = VgaPalette[want[static_cast<std::size_t>(y * W + x)]];
      if (std::abs(got.r - c.r) > 80 || std::abs(got.g - c.g) > 80 || std::abs(got.b - c.b) > 80) ++bad;
    }
  }
  return static_cast<double>(bad) / (W * H);
}

// Whether the window's title says it films, once it says `filming` (the
// window may be busy a while on a crowded machine).
bool TitleSays(Session& session, const WindowProgram& p, bool filming) {
  for (int i = 0; i < 200; ++i) {
    if ((session.Xdotool("getwindowname " + p.window).find("(filming)") != std::string::npos) == filming) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

using WindowFilm = XServerTest;

TEST_F(WindowFilm, CtrlF6FilmsWhatTheWindowShows) {
  Session session(Server());
  WindowProgram p = session.Start("gyfedit");
  // The about box goes; the key after it may be taken by the editor's first
  // look at the keyboard, and Tab does nothing either way.
  const std::vector<Step> start = {Wait(300), Key("Space"), Key("Tab")};
  session.Send(p, start);
  session.Send(p, {Key("Ctrl+F6")});
  EXPECT_TRUE(TitleSays(session, p, true));
  // Below the window's note, which says it films at the top left.
  const std::vector<Step> typing = {Key("Down"), Key("Down"), Key("Down"), Key("Down"), Key("Down"),
                                    Text("Filmed in a window"), Key("Down"), Text("line two")};
  session.Send(p, typing);
  std::vector<Step> steps = start;
  steps.insert(steps.end(), typing.begin(), typing.end());
  ASSERT_EQ(session.Headless("gyfedit", {}, steps, "screen.bin", ""), 0);
  const std::vector<unsigned char> page = test_support::ReadBytes(session.Dir() + "/screen.bin");
  // The film ends once the window shows all of the typing (a crowded
  // machine may take a while), and a little later.
  std::string differ;  // the cells below the note that the window showed otherwise, last time
  auto typed = [&] {
    differ.clear();
    for (const std::string& cell : CompareText(session.Capture(p), page, 41, 13, 4)) differ += cell + "; ";
    return differ.empty();
  };
  bool shown = typed();
  for (int i = 0; i < 50 && !shown; ++i) {
    std::this_thread::sleep_for(100ms);
    shown = typed();
  }
  EXPECT_TRUE(shown) << differ << "(kept with XVFB_TEST_KEEP=1 in " << session.Dir() << ")";
  std::this_thread::sleep_for(300ms);
  session.Send(p, {Key("Ctrl+F6")});
  EXPECT_TRUE(TitleSays(session, p, false));
  const std::string film = session.Dir() + "/gyfedit-001.mp4";
  ASSERT_TRUE(fs::exists(film));
  EXPECT_EQ(session.Close(p), 0);

  film_test::Decoded decoded = film_test::DecodeVideo(film, {0.0, 1e6});
  EXPECT_GT(decoded.frameCount, 2u);
  EXPECT_GT(decoded.sound.size(), static_cast<std::size_t>(decoded.rate / 4));  // the film's length in sound
  // The text screen's pixels twice over, shown at 4:3 (1440x1080).
  ASSERT_EQ(decoded.frames[1].width, 1440);
  ASSERT_EQ(decoded.frames[1].height, 800);
  EXPECT_EQ(decoded.aspectWidth * 27, decoded.aspectHeight * 20);
  // It ends on the typed text, and began before it.
  EXPECT_LT(Mismatch(decoded.frames[1], page), 0.001) << decoded.frameCount << " frames";  // the mouse cell, inverted in the window
  EXPECT_GT(Mismatch(decoded.frames[0], page), 0.002);
}

}  // namespace
}  // namespace pc::sdl::testing
