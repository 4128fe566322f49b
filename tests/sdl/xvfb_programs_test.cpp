// The three programs in windows on a private X server, and on Wayland in
// weston on it, driven like a user would drive them and compared with the
// headless host's picture of the same input.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "host/scaling/picture_scaler.h"
#include "host/audio/speaker_synth.h"
#include "platform/machine.h"
#include "tests/support/files.h"
#include "tests/support/tone_analysis.h"
#include "xvfb_harness.h"

namespace pc::sdl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Windows : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    session_ = std::make_unique<Session>(Server(), Wayland());
  }
  void TearDown() override { session_.reset(); }

  bool Have(const std::string& program) { return fs::exists(fs::path(PC_BIN_DIR) / program); }

  // The window and the headless host, given the same steps, show the same
  // text screen.
  void ExpectSameText(WindowProgram& p, const std::string& program, const std::vector<std::string>& args,
                      const std::vector<Step>& steps, int mouseCol = 0, int mouseRow = 0) {
    test_support::RgbImage shot = session_->Capture(p);
    ASSERT_EQ(session_->Headless(program, args, steps, "screen.bin", ""), 0) << DosrunScript(steps);
    std::vector<std::string> bad =
        CompareText(shot, test_support::ReadBytes(session_->Dir() + "/screen.bin"), mouseCol, mouseRow);
    std::string list;
    for (std::size_t i = 0; i < bad.size() && i < 12; ++i) list += bad[i] + "; ";
    EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ: " << list << "(kept with XVFB_TEST_KEEP=1 in "
                             << session_->Dir() << ")";
  }

  std::unique_ptr<Session> session_;
};

// The editor's about box. The key after it may be taken by the editor's
// first look at the keyboard or by its loop, depending on timing; Tab does
// nothing either way.
const Step Dismiss[] = {Wait(300), Key("Space"), Key("Tab")};

// Where the mouse driver puts its cursor at reset, until the pointer moves.
constexpr struct {
  int col, row;
} Centre{41, 13};

std::vector<Step> With(std::initializer_list<Step> head, std::initializer_list<Step> tail) {
  std::vector<Step> v(head);
  v.insert(v.end(), tail);
  return v;
}

TEST_P(Windows, EditorTypingScreenshotsAndFullscreen) {
  if (!Have("gyfedit")) GTEST_SKIP() << "no gyfedit";
  WindowProgram p = session_->Start("gyfedit");
  EXPECT_EQ(p.width, 1440);
  EXPECT_EQ(p.height, 1080);
  std::vector<Step> steps = With({Dismiss[0], Dismiss[1], Dismiss[2]},
                                 {Text("Hello, World!"), Key("Down"), Key("Down"), Key("Left"), Text("#x=1;"),
                                  Key("Shift+A"), Key("End"), Text("z")});
  session_->Send(p, steps);
  ExpectSameText(p, "gyfedit", {}, steps, Centre.col, Centre.row);

  // Ctrl+F5: the picture as shown, into the current directory.
  session_->Send(p, {Key("Ctrl+F5")});
  std::string file = session_->Dir() + "/gyfedit-001.png";
  ASSERT_TRUE(fs::exists(file));
  test_support::RgbImage saved = test_support::ReadRgbPng(file);
  ASSERT_EQ(saved.width, 1440);
  ASSERT_EQ(saved.height, 1080);
  EXPECT_TRUE(CompareText(saved, test_support::ReadBytes(session_->Dir() + "/screen.bin"), Centre.col, Centre.row).empty());
  // Another while the window says it saved the first: the program's
  // picture alone, without the window's note over it.
  session_->Send(p, {Key("Ctrl+F5")});
  file = session_->Dir() + "/gyfedit-002.png";
  ASSERT_TRUE(fs::exists(file));
  saved = test_support::ReadRgbPng(file);
  for (const std::string& cell :
       CompareText(saved, test_support::ReadBytes(session_->Dir() + "/screen.bin"), Centre.col, Centre.row)) {
    ADD_FAILURE() << "gyfedit-002.png: " << cell;
  }
  std::this_thread::sleep_for(2200ms);  // the notice goes away again

  // Alt+Enter is the host's (the program sees nothing of it): the whole
  // screen, with no window manager on the X server too, and once more
  // exactly the window there was.
  // (A Wayland window that comes under the pointer hears where it is: the
  // pointer goes back to the mouse cursor's cell each time, as a user's
  // hand would.)
  const WindowProgram before = p;
  session_->Send(p, {Key("Alt+Enter")});
  session_->UpdateGeometry(p);
  EXPECT_EQ(std::make_tuple(p.x, p.y, p.width, p.height), std::make_tuple(0, 0, 1920, 1200));
  session_->Send(p, {MouseTo(Centre.col, Centre.row)});
  ExpectSameText(p, "gyfedit", {}, steps, Centre.col, Centre.row);
  session_->Send(p, {Key("Alt+Enter")});
  session_->UpdateGeometry(p);
  EXPECT_EQ(std::make_tuple(p.x, p.y, p.width, p.height), std::make_tuple(before.x, before.y, before.width, before.height));
  session_->Send(p, {MouseTo(Centre.col, Centre.row)});
  ExpectSameText(p, "gyfedit", {}, steps, Centre.col, Centre.row);

  // A taller window: bars above and below (on Wayland, where the window
  // is the compositor's to size, its maximize button: a wider one, bars
  // beside).
  if (session_->OnWayland()) {
    session_->Maximize(p);
    EXPECT_EQ(p.width, 1920);
  } else {
    session_->Xdotool("windowmove --sync " + p.window + " 0 0");
    session_->Xdotool("windowsize --sync " + p.window + " 1920 1200");
    session_->UpdateGeometry(p);
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1200);
  }
  session_->Send(p, {MouseTo(Centre.col, Centre.row)});
  ExpectSameText(p, "gyfedit", {}, steps, Centre.col, Centre.row);
  EXPECT_EQ(session_->Close(p), 0);
}

TEST_P(Windows, EditorPaintingWithTheMouseBesideBars) {
  if (!Have("gyfedit")) GTEST_SKIP() << "no gyfedit";
  WindowProgram p = session_->Start("gyfedit");
  session_->Send(p, {Dismiss[0], Dismiss[1], Dismiss[2]});
  // The resize, the first move and the press reach the window together, as
  // they do when a busy machine lets it run late: the press lands where the
  // pointer is in the resized window. (On Wayland the window resizes itself
  // at the compositor's word, which a stopped program takes only after the
  // press: there it is maximized first.)
  const std::vector<Step> first = {MouseTo(10, 5), Down()};
  if (session_->OnWayland()) {
    session_->Maximize(p);
    session_->Send(p, first);
  } else {
    kill(p.pid, SIGSTOP);
    session_->Xdotool("windowmove --sync " + p.window + " 0 0");
    session_->Xdotool("windowsize --sync " + p.window + " 1920 1080");
    session_->UpdateGeometry(p);
    if (p.width == 1920) session_->Send(p, first);
    kill(p.pid, SIGCONT);
  }
  ASSERT_EQ(p.width, 1920);  // a wide picture: the bars are left and right
  const std::vector<Step> drag = {MouseTo(11, 5), MouseTo(12, 5), MouseTo(12, 6)};
  const std::vector<Step> rest = {Up(), Click("right"), MouseTo(1, 1), Click(), Click("right"), MouseTo(80, 25),
                                  Click(), MouseTo(40, 12)};
  std::vector<Step> steps = With({Dismiss[0], Dismiss[1], Dismiss[2]}, {});
  for (const std::vector<Step>* part : {&first, &drag, &rest}) steps.insert(steps.end(), part->begin(), part->end());
  // The editor paints where it finds the pointer when it looks, as a PC's
  // does: each move of the drag waits until the window shows its cell
  // painted, for a window that a loaded machine lets run late would see
  // only the last of moves that came together.
  ASSERT_EQ(session_->Headless("gyfedit", {}, steps, "screen.bin", ""), 0);
  const std::vector<unsigned char> page = test_support::ReadBytes(session_->Dir() + "/screen.bin");
  auto painted = [&](int col, int row) {
    const std::string cell = std::to_string(col) + "," + std::to_string(row) + ":";
    for (const std::string& bad : CompareText(session_->Capture(p), page, col, row)) {
      if (bad.rfind(cell, 0) == 0) return false;
    }
    return true;
  };
  for (int i = 0; i < 50 && !painted(first[0].col, first[0].row); ++i) std::this_thread::sleep_for(100ms);
  for (const Step& move : drag) {
    session_->Send(p, {move});
    for (int i = 0; i < 50 && !painted(move.col, move.row); ++i) std::this_thread::sleep_for(100ms);
  }
  session_->Send(p, rest);
  ExpectSameText(p, "gyfedit", {}, steps, 40, 12);
  EXPECT_EQ(session_->Close(p), 0);
}

TEST_P(Windows, EditorErrorDialogAndItsTone) {
  if (!Have("gyfedit")) GTEST_SKIP() << "no gyfedit";
  WindowProgram p = session_->Start("gyfedit");
  // Save with an empty name: the error box, and the error tone.
  std::vector<Step> steps = With({Dismiss[0], Dismiss[1], Dismiss[2]}, {Key("F2"), Wait(200), Key("Enter"), Wait(600)});
  session_->Send(p, steps);
  ExpectSameText(p, "gyfedit", {}, steps, Centre.col, Centre.row);
  EXPECT_EQ(session_->Close(p), 0);

  std::vector<float> samples = test_support::ReadRawS16(session_->Dir() + "/audio.raw");
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(samples, audio::SpeakerSynth::DefaultAmplitude);
  ASSERT_EQ(tones.size(), 2u);
  const int rate = 48000;
  const double tick = 65536.0 / PitHz * rate;  // samples
  EXPECT_NEAR(tones[0].Hz(rate), static_cast<double>(PitHz) / (PitHz / 200), 0.05);
  EXPECT_NEAR(tones[1].Hz(rate), static_cast<double>(PitHz) / (PitHz / 150), 0.05);
  // A tick delay of N lasts between N - 1 and N ticks: it ends on the N-th
  // tick after the call. The second tone starts just after a tick, so close to
  // all of four, less however late the program woke at that tick on a busy
  // machine. The sound follows the machine clock to the sample (SpeakerAudio's
  // own test). On a crowded machine a real-time program wakes some
  // milliseconds late at a tick, which lengthens or shortens a tone by as much.
  const double late = 0.02 * rate;
  EXPECT_GE(tones[0].Length(), 2 * tick - late);
  EXPECT_LE(tones[0].Length(), 3 * tick + late);
  EXPECT_GE(tones[1].Length(), 3 * tick - late);
  EXPECT_LE(tones[1].Length(), 4 * tick + late);
  EXPECT_NEAR(tones[1].start, tones[0].end, 1.0);
}

TEST_P(Windows, ViewerShowsAPicture) {
  if (!Have("gyfview")) GTEST_SKIP() << "no gyfview";
  // Every character in every colour once, blinking ones among them.
  std::vector<unsigned char> pic(4000);
  for (int i = 0; i < 2000; ++i) {
    pic[static_cast<std::size_t>(2 * i)] = static_cast<unsigned char>(i & 0xFF);
    pic[static_cast<std::size_t>(2 * i + 1)] = static_cast<unsigned char>((i * 7 + i / 256) & 0xFF);
  }
  for (const std::string& dir : {session_->Dir(), session_->Dir() + "/headless"}) {
    fs::create_directories(dir);
    std::ofstream(dir + "/ALL.GYF", std::ios::binary).write(reinterpret_cast<const char*>(pic.data()), 4000);
  }
  WindowProgram p = session_->Start("gyfview", {"ALL.GYF"});
  ExpectSameText(p, "gyfview", {"ALL.GYF"}, {Wait(200)});
  // Any key ends the viewer.
  session_->Send(p, {Key("Space")});
  EXPECT_EQ(session_->WaitExit(p, 5000), 0);
}

TEST_P(Windows, DroxTitleAndArena) {
  if (!Have("drox")) GTEST_SKIP() << "no drox";
  // The title's captions during its tone sweep, in real time.
  {
    WindowProgram p = session_->Start("drox");
    EXPECT_EQ(p.width, 1280);  // a graphics program: 2x on this screen
    std::this_thread::sleep_for(700ms);
    test_support::RgbImage shot = session_->Capture(p);
    ASSERT_EQ(session_->Headless("drox", {}, {Wait(1000)}, "", "title.png"), 0);
    EXPECT_EQ(CompareGraphics(shot, test_support::ReadIndexedPng(session_->Dir() + "/title.png")), 0);
    EXPECT_EQ(session_->Close(p), 0);
  }
  // The arena: the speed key (the program never sees it) steps the clock to
  // 8x, 64x and no waiting, and the 405 s sweep is over at once; a key stops
  // the ball and the match begins.
  {
    WindowProgram p = session_->Start("drox");
    session_->Send(p, {Key("F12"), Key("F12"), Key("F12"), Wait(200)});
    EXPECT_EQ(session_->Title(p), "drox (speed no waiting)");
    std::this_thread::sleep_for(2000ms);
    session_->Send(p, {Key("Space"), Wait(500)});
    test_support::RgbImage shot = session_->Capture(p);
    ASSERT_EQ(session_->Headless("drox", {}, {Wait(420000), Key("Space"), Wait(5000)}, "", "arena.png"), 0);
    EXPECT_EQ(CompareGraphics(shot, test_support::ReadIndexedPng(session_->Dir() + "/arena.png")), 0);
    EXPECT_EQ(session_->Close(p), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(OnEither, Windows, ::testing::Values(DisplayKind::X11, DisplayKind::Wayland), DisplayName);

}  // namespace
}  // namespace pc::sdl::testing
