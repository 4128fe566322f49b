// The window's film key on a private X server: Ctrl+F6 starts a film and
// says so, Ctrl+F6 again writes it beside the screenshots, and the film ends
// on the picture the window showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/scaling/picture_scaler.h"
#include "platform/vga_font.h"
#include "platform/vga_palette.h"
#include "tests/film/film_decode.h"
#include "tests/sdl/xvfb_harness.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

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

// The window's note as a capture shows it: its 8x8 letters, yellow on blue
// at the picture's top left, as far as the picture shows them.
std::string NoteIn(const test_support::RgbImage& shot) {
  const scaling::Rect pic = scaling::PictureRect(shot.width, shot.height);
  const int scale = std::max(1, pic.h / 300), pad = 4 * scale;
  const int x0 = pic.x + 8 * scale + pad, y0 = pic.y + 8 * scale + pad;
  const Rgb ink{0xFF, 0xFF, 0x55}, paper{0x00, 0x00, 0xAA};
  std::string note;
  for (int x = x0; x + 8 * scale <= pic.x + pic.w; x += 8 * scale) {
    Glyph8x8 seen{};
    for (int gy = 0; gy < 8; ++gy) {
      for (int gx = 0; gx < 8; ++gx) {
        const Rgb c = shot.At(x + gx * scale + scale / 2, y0 + gy * scale + scale / 2);
        if (c == ink) {
          seen[static_cast<std::size_t>(gy)] = static_cast<Byte>(seen[static_cast<std::size_t>(gy)] | (0x80 >> gx));
        } else if (!(c == paper)) {
          return note;  // past the note's end
        }
      }
    }
    char letter = 0;
    for (int ch = ' '; ch <= '~' && letter == 0; ++ch) {
      if (VgaGlyph8x8(static_cast<Byte>(ch)) == seen) letter = static_cast<char>(ch);
    }
    if (letter == 0) return note;
    note += letter;
  }
  return note;
}

// A copy of gyfedit in a folder of its own, as installed (its window's
// module beside it) but for the film encoders: none where it looks for
// them, or a file there that is no library. Ctrl+F6 says why there is no film, in the window's note and on
// standard error, and the program goes on as if the key had not been
// pressed (and says it again at the next press).
class WindowWithoutEncoders : public DisplayTest {};

TEST_P(WindowWithoutEncoders, CtrlF6SaysWhyAndTheProgramGoesOn) {
  const fs::path built = fs::path(PC_BIN_DIR);
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a broken module" : "no module");
    test_support::ScratchDir place(false, "window_film_test");
    const fs::path program = place.path() / "bin" / "gyfedit";
    const fs::path module = (program.parent_path() / fs::path(PC_FILM_MODULE).lexically_relative(built)).lexically_normal();
    fs::create_directories(program.parent_path());
    fs::copy_file(built / "gyfedit", program);
    const fs::path window = (program.parent_path() / fs::path(PC_WINDOW_MODULE).lexically_relative(built)).lexically_normal();
    fs::create_directories(window.parent_path());
    fs::copy_file(PC_WINDOW_MODULE, window);
    std::string why = "the film encoders are not installed (no " + module.string() + ")";
    if (broken) {
      fs::create_directories(module.parent_path());
      test_support::WriteText(module, "not a shared library\n");
      why = "the film encoders cannot be loaded: " + module.string() + ": ";
    }

    Session session(Server(), Wayland());
    WindowProgram p = session.Start(program.string());
    const std::vector<Step> start = {Wait(300), Key("Space"), Key("Tab")};
    session.Send(p, start);
    for (int press = 0; press < 2; ++press) {
      session.Send(p, {Key("Ctrl+F6")});
      // The note lasts two seconds: it is looked for at once.
      std::string note;
      for (int i = 0; i < 20 && note.size() < 40; ++i) note = NoteIn(session.Capture(p));
      const std::string said = "Film failed: " + why;
      EXPECT_GE(note.size(), 40u) << note;
      EXPECT_EQ(note, said.substr(0, note.size()));
      EXPECT_EQ(session.Title(p).find("filming"), std::string::npos) << session.Title(p);
    }
    const std::string log = test_support::ReadText(session.Dir() + "/gyfedit.log");
    EXPECT_NE(log.find("gyfedit: Film failed: " + why), std::string::npos) << log;

    // The editor takes keys as before, and ends as ever.
    const std::vector<Step> typing = {Key("Down"), Key("Down"), Key("Down"), Key("Down"), Text("no film")};
    session.Send(p, typing);
    std::vector<Step> steps = start;
    steps.insert(steps.end(), typing.begin(), typing.end());
    ASSERT_EQ(session.Headless("gyfedit", {}, steps, "screen.bin", ""), 0);
    std::string differ;
    for (int i = 0; i < 30; ++i) {
      differ.clear();
      for (const std::string& cell :
           CompareText(session.Capture(p), test_support::ReadBytes(session.Dir() + "/screen.bin"), 41, 13, 4)) {
        differ += cell + "; ";
      }
      if (differ.empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(differ, "");
    EXPECT_EQ(session.Close(p), 0);
    for (const fs::directory_entry& e : fs::directory_iterator(session.Dir())) {
      EXPECT_EQ(e.path().filename().string().find("gyfedit-"), std::string::npos) << e.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEither, WindowWithoutEncoders, ::testing::Values(DisplayKind::X11, DisplayKind::Wayland),
                         DisplayName);

}  // namespace
}  // namespace pc::sdl::testing
