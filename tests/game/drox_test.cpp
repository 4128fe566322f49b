// The duel game on the headless host: the title with its sweep and ball, the
// match's set-up, moves, wrap-around, colour and direction memory, the ring
// and bolt attacks, the game-over screen and the ways the program ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/drox.h"
#include "game/game.h"
#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

using pc::TheMachine;
using pc::headless::HeadlessHost;
using pc::headless::Script;
using pc::headless::SpeakerChange;

constexpr unsigned SweepMs = 81 * 5000;

// The framebuffer pixel at a screen position.
Byte Pixel(int x, int y) { return TheMachine().Framebuffer()[y * pc::GraphWidth + x]; }

// Arena coordinates are 20 pixels in from the screen's.
Byte ArenaPixel(int x, int y) { return Pixel(20 + x, 20 + y); }

std::vector<Byte> Frame() {
  const Byte* fb = TheMachine().Framebuffer();
  return {fb, fb + pc::GraphWidth * pc::GraphHeight};
}

// The tones switched on, in order.
std::vector<unsigned> Tones(const std::vector<SpeakerChange>& log, pc::Nanos from = 0) {
  std::vector<unsigned> hz;
  for (const SpeakerChange& c : log) {
    if (c.hz != 0 && c.at >= from) hz.push_back(c.hz);
  }
  return hz;
}

double Ms(pc::Nanos t) { return static_cast<double>(t) / pc::NanosPerMilli; }

// A whole program run from a script.
struct DroxRun {
  std::unique_ptr<HeadlessHost> host;
  pc::RunResult result;
  bool graphicsAtEnd = false;
};

DroxRun RunDrox(Script script) {
  DroxRun run;
  run.host = std::make_unique<HeadlessHost>(std::move(script));
  run.result = pc::RunProgram(*run.host, DroxProgram, {});
  run.graphicsAtEnd = TheMachine().Display().graphics;
  return run;
}

// Past the sweep, a key stops the ball; the match is then set up and waits
// for its first key.
Script ToMatch() {
  Script s;
  s.Wait(SweepMs + 1000).Text(" ").Wait(500);
  return s;
}

// One round per character; a probe after each, once the round is done.
void PlayKeys(Script& s, std::string_view keys, const std::function<void(char)>& probe) {
  for (char c : keys) {
    s.Text(std::string(1, c));
    s.Call([probe, c] { probe(c); });
  }
}

// ---- Title ----------------------------------------------------------------------

TEST(DroxTitle, SweepIsEightyOneTonesAndKeysTypedDuringItAreDropped) {
  Script s;
  s.Wait(2000).Text("a\x1b");  // typed during the sweep, Esc included
  s.Key(pc::HostKey::Escape);
  s.Wait(SweepMs + 2000);
  bool ballRunning = false;
  s.Call([&] { ballRunning = drox::BallImage != nullptr && drox::BallX != drox::SpriteLeft; });
  s.Key(pc::HostKey::Escape);
  DroxRun run = RunDrox(std::move(s));

  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(ballRunning);
  EXPECT_GT(Ms(run.host->Now()), SweepMs + 2000.0);  // the early Esc did not stop the ball
  EXPECT_TRUE(run.graphicsAtEnd);  // Esc at the ball ends without CloseGraph

  const std::vector<SpeakerChange>& log = run.host->SpeakerLog();
  std::vector<std::size_t> ons;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].hz != 0) ons.push_back(i);
  }
  ASSERT_EQ(ons.size(), 81u);
  for (std::size_t k = 0; k < ons.size(); ++k) {
    const SpeakerChange& on = log[ons[k]];
    EXPECT_EQ(on.hz, 200 + 5 * k);
    EXPECT_DOUBLE_EQ(Ms(on.at), 5000.0 * k);
    ASSERT_LT(ons[k] + 1, log.size());
    EXPECT_EQ(log[ons[k] + 1].hz, 0u);
    EXPECT_DOUBLE_EQ(Ms(log[ons[k] + 1].at), 5000.0 * (k + 1));
  }
}

TEST(DroxTitle, TheCaptionsAndTheDottedBox) {
  Script s;
  std::vector<Byte> during, after;
  int ballX = 0, ballY = 0;
  s.Wait(1000).Call([&] { during = Frame(); });
  s.Wait(SweepMs).Call([&] {
    after = Frame();
    ballX = drox::BallX;
    ballY = drox::BallY;
  });
  s.Key(pc::HostKey::Escape);
  RunDrox(std::move(s));
  ASSERT_FALSE(during.empty());
  ASSERT_FALSE(after.empty());
  auto inked = [](const std::vector<Byte>& f, int x1, int y1, int x2, int y2, Byte colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) n += f[y * 640 + x] == colour;
    }
    return n;
  };
  EXPECT_GT(inked(during, 100, 5, 419, 49, 15), 200);   // "Brakvane presents:"
  EXPECT_EQ(inked(during, 420, 0, 639, 49, 15), 0);      // no "Drox" yet
  EXPECT_GT(inked(during, 200, 200, 359, 215, 15), 100); // "Loading..." in 2x blocks
  EXPECT_GT(inked(after, 420, 5, 639, 49, 15), 100);     // "Drox"
  // The box's outline in white, dots of blue inside, the disc painted over.
  EXPECT_EQ(after[50 * 640 + 50], 15);
  EXPECT_EQ(after[429 * 640 + 589], 15);
  EXPECT_GT(inked(after, 51, 51, 588, 428, 1), 1000);
  // Red only where the ball is put by exclusive-or (red over dots and black).
  EXPECT_EQ(inked(after, 51, 51, 588, 428, 4) + inked(after, 51, 51, 588, 428, 5),
            inked(after, ballX, ballY, ballX + 20, ballY + 20, 4) + inked(after, ballX, ballY, ballX + 20, ballY + 20, 5));
  EXPECT_GT(inked(after, ballX, ballY, ballX + 20, ballY + 20, 4), 0);
  EXPECT_EQ(inked(after, 200, 200, 359, 215, 15), 0);   // "Loading..." painted over
}

TEST(DroxTitle, BallCornerStaysInItsRangeAndReversesInTheSamePass) {
  // Passes take 130 ms each from the end of the sweep; a probe in the middle
  // of a pass sees the corner at which the ball is shown.
  Script s;
  std::vector<std::pair<int, int>> shown;
  bool imageOnScreen = true;
  const int passes = 1500;
  for (int k = 0; k < passes; ++k) {
    s.cursor = static_cast<pc::Nanos>(SweepMs) * pc::NanosPerMilli + static_cast<pc::Nanos>(130 * k + 65) * pc::NanosPerMilli;
    s.Call([&] {
      shown.push_back({drox::BallX, drox::BallY});
      // The XOR put is on screen: the disc's centre is red over the box.
      Byte centre = Pixel(drox::BallX + 10, drox::BallY + 10);
      if ((centre & 4) == 0) imageOnScreen = false;
    });
  }
  s.cursor = static_cast<pc::Nanos>(SweepMs + 130 * passes) * pc::NanosPerMilli;
  s.Key(pc::HostKey::Escape);
  DroxRun run = RunDrox(std::move(s));
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(passes));
  EXPECT_TRUE(imageOnScreen);
  EXPECT_EQ(shown.front(), (std::pair<int, int>{309, 229}));
  int minX = 1000, maxX = -1000, minY = 1000, maxY = -1000;
  for (auto [x, y] : shown) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  EXPECT_EQ(minX, 48);
  EXPECT_EQ(maxX, 570);
  EXPECT_EQ(minY, 49);
  EXPECT_EQ(maxY, 410);
  for (std::size_t k = 1; k < shown.size(); ++k) {
    EXPECT_EQ(std::abs(shown[k].first - shown[k - 1].first), 3);
    EXPECT_EQ(std::abs(shown[k].second - shown[k - 1].second), 1);
  }
}

TEST(DroxTitle, AnExtendedKeyStopsTheBallAndItsScanCodeIsTheFirstKeyOfTheMatch) {
  Script s;
  s.Wait(SweepMs + 1000).Key(pc::HostKey::Right).Wait(500);
  char key = 1, lastDir1 = 1, lastDir2 = 1;
  std::vector<Byte> arena;
  s.Call([&] {
    key = drox::Key;
    lastDir1 = drox::LastDir1;
    lastDir2 = drox::LastDir2;
    arena = Frame();
  });
  DroxRun run = RunDrox(std::move(s));
  EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent);
  EXPECT_EQ(key, 77);
  EXPECT_EQ(lastDir1, 77);
  EXPECT_EQ(lastDir2, 77);
  ASSERT_FALSE(arena.empty());
  EXPECT_EQ(arena[320 * 640 + 530], 10);  // player 2's figure in the arena
}

TEST(DroxTitle, AHeapTooSmallForTheBallEndsWithRuntimeError203) {
  Script s;
  s.Wait(SweepMs + 1000).Key(pc::HostKey::Escape);
  HeadlessHost host(std::move(s));
  pc::MachineConfig config;
  config.heapBytes = 200;  // the ball's image takes 235 bytes
  pc::RunResult result = pc::RunProgram(host, DroxProgram, config);
  EXPECT_EQ(result.why, pc::StopRun::Why::RuntimeError);
  EXPECT_EQ(result.exitCode, 203);
  EXPECT_EQ(result.report.rfind("Runtime error 203 at ", 0), 0u) << result.report;
}

// ---- Match ----------------------------------------------------------------------

TEST(DroxMatch, SetUpDrawsTheBlueArenaWithPlayerOneHiddenBelowIt) {
  Script s = ToMatch();
  std::vector<Byte> start, afterUp;
  s.Call([&] { start = Frame(); });
  s.Text("s").Call([&] { afterUp = Frame(); });
  RunDrox(std::move(s));
  ASSERT_FALSE(start.empty());
  int green = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      Byte c = start[y * 640 + x];
      bool inArena = x >= 20 && x <= 620 && y >= 20 && y <= 460;
      if (!inArena) {
        ASSERT_EQ(c, 0) << x << "," << y;
      } else if (c == 10) {
        ++green;
        EXPECT_LE(std::abs(x - 520) + std::abs(y - 320), 20);  // player 2 alone
      } else {
        ASSERT_EQ(c, 1) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(green, static_cast<int>(pc::graph::CircleOffsets(10).size()));
  // One step up (Y 448): the top of player 1's figure shows at the bottom edge.
  EXPECT_EQ(afterUp[458 * 640 + 220], 10);
  EXPECT_EQ(afterUp[460 * 640 + 220], 1);
}

TEST(DroxMatch, MovingLeftFromTheStartWrapsAtZeroAndAgainAtTheScreenWidth) {
  Script s = ToMatch();
  std::vector<int> xs;
  PlayKeys(s, std::string(40, 'z') + "cz", [&](char) { xs.push_back(drox::Player1X); });
  RunDrox(std::move(s));
  std::vector<int> expected;
  for (int x = 195; x >= 5; x -= 5) expected.push_back(x);
  expected.push_back(639);  // 0 wraps in the same round
  expected.push_back(1);    // 644
  expected.push_back(639);  // -4
  EXPECT_EQ(xs, expected);
}

TEST(DroxMatch, WrapsAtTheScreenHeightNotTheArenaAndShowsTheFigureOnlyAtTheNextKey) {
  Script s = ToMatch();
  std::vector<int> ys;
  std::vector<std::vector<Byte>> frames;
  PlayKeys(s, "xxxxxxh", [&](char) {
    ys.push_back(drox::Player1Y);
    frames.push_back(Frame());
  });
  RunDrox(std::move(s));
  EXPECT_EQ(ys, (std::vector<int>{458, 463, 468, 473, 478, 1, 1}));
  ASSERT_EQ(frames.size(), 7u);
  // Y 1: the figure's lower half reaches into the arena at screen row 21+.
  EXPECT_EQ(frames[5][(21 + 10) * 640 + 220], 1);  // wrapped, not yet drawn
  EXPECT_EQ(frames[6][(21 + 10) * 640 + 220], 10); // drawn by the next round
}

TEST(DroxMatch, ColourStepsWrapAndRoundsWithMinusOneAndSixteenDrawTheirWrappedColours) {
  // Player 2's figure at (500, 300): its rightmost pixel at arena (510, 300).
  struct Step {
    char key;
    int drawColor;  // DrawColor after the round
    Byte shown;      // what the figures show after it
  };
  const std::vector<Step> steps = {
      {'q', 9, 9}, {'q', 8, 8}, {'q', 7, 7}, {'q', 6, 6}, {'q', 5, 5}, {'q', 4, 4}, {'q', 3, 3},
      {'q', 2, 2}, {'q', 1, 1}, {'q', 0, 0}, {'q', 15, 15},  // -1 in the round, drawn as 15
      {'7', 0, 0},                                             // 16 in the round, drawn as 0
      {'7', 1, 1},
  };
  Script s = ToMatch();
  std::vector<std::pair<int, Byte>> seen;
  std::string keys;
  for (const Step& st : steps) keys += st.key;
  PlayKeys(s, keys, [&](char) { seen.push_back({drox::DrawColor, ArenaPixel(510, 300)}); });
  RunDrox(std::move(s));
  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(seen[i].first, steps[i].drawColor) << i;
    EXPECT_EQ(seen[i].second, steps[i].shown) << i;
  }
}

TEST(DroxMatch, DirectionMemoryKeepsOnlyAPlayersOwnAttackAndColourKeys) {
  struct Step {
    std::string keys;  // one round each
    char lastDir1, lastDir2;
  };
  const std::vector<Step> steps = {
      {"c", 'c', 'c'},
      {"q", 'c', 'q'},   // player 1's colour key: only LastDir2 changes
      {"3", '3', '3'},
      {"7", '7', '3'},   // player 2's colour key: only LastDir1 changes
      {"C", 'C', 'C'},   // upper case is no player key
      {"5", '5', '5'},
      {"1", '1', '1'},
      {"z", 'z', 'z'},
  };
  Script s = ToMatch();
  std::vector<std::pair<char, char>> seen;
  for (const Step& st : steps) {
    PlayKeys(s, st.keys, [&](char) { seen.push_back({drox::LastDir1, drox::LastDir2}); });
  }
  s.Key(pc::HostKey::Up).Call([&] { seen.push_back({drox::LastDir1, drox::LastDir2}); });
  RunDrox(std::move(s));
  ASSERT_EQ(seen.size(), steps.size() + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(seen[i].first, steps[i].lastDir1) << i;
    EXPECT_EQ(seen[i].second, steps[i].lastDir2) << i;
  }
  // An extended key: Key is #0, its scan code dropped by the round's flush.
  EXPECT_EQ(seen.back().first, 0);
  EXPECT_EQ(seen.back().second, 0);
}

TEST(DroxMatch, KeysTypedDuringAnAttackAreDropped) {
  Script s = ToMatch();
  int before = 0, after = 0;
  s.Call([&] { before = drox::Player2Y; });
  s.Text("9");                 // a burst: 71 steps of 70 ms
  s.Wait(100).Text("55");      // typed while it runs
  s.Wait(6000).Call([&] { after = drox::Player2Y; });
  RunDrox(std::move(s));
  EXPECT_EQ(before, 300);
  EXPECT_EQ(after, 300);
}

// ---- Attacks, run on their own in a set-up arena ----------------------------------

struct Figures {
  int x1, y1, x2, y2;
};

// A match's arena and state as an attack finds them.
void SetUpArena(Figures f, char lastDir1 = 0, char lastDir2 = 0) {
  drox::ResetGameState();
  Integer driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  SetViewPort(20, 20, 620, 460, true);
  SetFillStyle(SolidFill, 1);
  Bar(0, 0, 640, 480);
  drox::EraseColor = 1;
  drox::HitRange = 14;
  drox::DrawColor = 10;
  drox::Player1X = static_cast<Integer>(f.x1);
  drox::Player1Y = static_cast<Integer>(f.y1);
  drox::Player2X = static_cast<Integer>(f.x2);
  drox::Player2Y = static_cast<Integer>(f.y2);
  drox::LastDir1 = lastDir1;
  drox::LastDir2 = lastDir2;
  drox::Action1 = drox::Action2 = drox::NoAction;
  SetColor(10);
  Circle(drox::Player1X, drox::Player1Y, drox::PlayerRadius);
  Circle(drox::Player2X, drox::Player2Y, drox::PlayerRadius);
}

struct AttackRun {
  std::unique_ptr<HeadlessHost> host;
  Byte hit = 0;
};

// Runs `attack` once the arena is set up; `script` may hold probes timed from
// the attack's start (time 0). A far-off end keeps key polls from ending the run.
AttackRun RunAttack(Figures f, const std::function<void()>& attack, Script script = {}) {
  script.cursor = 3600ull * pc::NanosPerSecond;
  script.End();
  AttackRun run;
  run.host = std::make_unique<HeadlessHost>(std::move(script));
  pc::RunBody(*run.host, [&] {
    SetUpArena(f);
    attack();
    run.hit = drox::Hit;
  }, {});
  return run;
}

// The arena's pixels that are neither blue nor the figures drawn whole.
int StrayPixels(Figures f) {
  std::vector<std::pair<int, int>> figure;
  for (auto p : pc::graph::CircleOffsets(10)) {
    figure.push_back({f.x1 + p.dx, f.y1 + p.dy});
    figure.push_back({f.x2 + p.dx, f.y2 + p.dy});
  }
  int stray = 0;
  for (int y = 0; y <= 440; ++y) {
    for (int x = 0; x <= 600; ++x) {
      bool onFigure = std::find(figure.begin(), figure.end(), std::pair<int, int>{x, y}) != figure.end();
      stray += ArenaPixel(x, y) != (onFigure ? 10 : 1);
    }
  }
  return stray;
}

TEST(DroxRings, HitBoxesAreSquaresOnTheCentresWhicheverPlayerFires) {
  struct Case {
    const char* attack;
    int dx, dy;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"pulse", 59, 59, true},  {"pulse", 60, 0, false}, {"pulse", 0, 60, false}, {"pulse", -59, -59, true},
      {"burst", 69, 69, true},  {"burst", 70, 0, false}, {"burst", 0, -70, false}, {"burst", -69, 69, true},
  };
  for (const Case& c : cases) {
    for (int firer : {1, 2}) {
      Figures f{300, 200, 300 + c.dx, 200 + c.dy};
      AttackRun run = RunAttack(f, [&] {
        if (std::string(c.attack) == "pulse") {
          drox::PulseAttack(firer);
        } else {
          drox::BurstAttack(firer);
        }
      });
      EXPECT_EQ(run.hit == 1, c.hit) << c.attack << " " << c.dx << "," << c.dy << " firer " << firer;
    }
  }
}

TEST(DroxRings, APulseThatMissesTakesItsRingsBackWithFallingTones) {
  Figures f{200, 200, 400, 300};
  int ringsAtPause = 0;
  Script probes;
  probes.cursor = 9500 * pc::NanosPerMilli;  // in the silent pause after the ninth ring
  probes.Call([&] {
    for (int r = 16; r <= 58; r += 6) ringsAtPause += ArenaPixel(200 + r, 200) == 11;
  });
  AttackRun run = RunAttack(f, [] { drox::PulseAttack(1); }, std::move(probes));
  EXPECT_EQ(run.hit, 0);
  EXPECT_EQ(ringsAtPause, 8);  // radii 16..58 in DrawColor + 1; 10 lies on the figure
  EXPECT_EQ(StrayPixels(f), 0);
  EXPECT_EQ(Tones(run.host->SpeakerLog()),
            (std::vector<unsigned>{400, 420, 440, 460, 480, 500, 520, 540, 560,
                                   550, 520, 490, 460, 430, 400, 370, 340, 310}));
  const std::vector<SpeakerChange>& log = run.host->SpeakerLog();
  // The first tone after the first ring's second; a silence of two seconds
  // between the rising and the falling tones; the speaker off at the end.
  ASSERT_FALSE(log.empty());
  EXPECT_DOUBLE_EQ(Ms(log.front().at), 1000.0);
  auto lastRising = std::find_if(log.begin(), log.end(), [](const SpeakerChange& c) { return c.hz == 560; });
  ASSERT_NE(lastRising, log.end());
  ASSERT_EQ((lastRising + 1)->hz, 0u);
  EXPECT_DOUBLE_EQ(Ms((lastRising + 2)->at - (lastRising + 1)->at), 2000.0);
  EXPECT_EQ(log.back().hz, 0u);
}

TEST(DroxRings, APulseThatHitsLeavesItsNineRingsAndNoFallingTones) {
  Figures f{300, 200, 340, 230};
  AttackRun run = RunAttack(f, [] { drox::PulseAttack(2); });
  EXPECT_EQ(run.hit, 1);
  for (int r = 16; r <= 58; r += 6) EXPECT_EQ(ArenaPixel(340 - r, 230), 11) << r;
  EXPECT_EQ(ArenaPixel(340 + 10, 230), 10);  // the firer's figure redrawn over the first ring
  EXPECT_EQ(Tones(run.host->SpeakerLog()).size(), 9u);
  EXPECT_EQ(run.host->SpeakerLog().back().hz, 0u);
}

TEST(DroxRings, ABurstRisesTwentyHertzAStepAndLeavesNoRings) {
  Figures f{100, 100, 400, 100};
  AttackRun run = RunAttack(f, [] { drox::BurstAttack(1); });
  EXPECT_EQ(run.hit, 0);
  std::vector<unsigned> tones = Tones(run.host->SpeakerLog());
  ASSERT_EQ(tones.size(), 71u);
  EXPECT_EQ(tones.front(), 400u);
  EXPECT_EQ(tones.back(), 1800u);
  EXPECT_EQ(StrayPixels(f), 0);
  EXPECT_EQ(run.host->SpeakerLog().back().hz, 0u);
}

// ---- Bolts ----------------------------------------------------------------------

struct Flight {
  std::vector<int> shown;  // the moving coordinate at each step
  int endX = 0, endY = 0;
  Byte hit = 0;
  std::size_t ticks = 0;   // 100 Hz tones
};

// Fires `firer`'s bolt and records the bolt at every step: each step shows it
// for 100 ms, and a probe in the middle of that wait sees where.
Flight Fly(Figures f, int firer, char lastDir, bool vertical) {
  Flight flight;
  Script probes;
  for (int k = 0; k < 200; ++k) {
    probes.cursor = static_cast<pc::Nanos>(100 * k + 50) * pc::NanosPerMilli;
    probes.Call([&flight, vertical] { flight.shown.push_back(vertical ? drox::BoltY : drox::BoltX); });
  }
  AttackRun run = RunAttack(f, [&] {
    if (firer == 1) {
      drox::LastDir1 = lastDir;
    } else {
      drox::LastDir2 = lastDir;
    }
    drox::BoltAttack(firer);
    flight.endX = drox::BoltX;
    flight.endY = drox::BoltY;
  }, std::move(probes));
  flight.hit = run.hit;
  flight.ticks = Tones(run.host->SpeakerLog()).size();
  // Probes after the flight see its end position: drop them.
  std::size_t steps = flight.ticks;
  if (flight.shown.size() > steps) flight.shown.resize(steps);
  return flight;
}

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int x = from; step > 0 ? x <= to : x >= to; x += step) v.push_back(x);
  return v;
}

TEST(DroxBolts, RightFromTwoHundredGoesOutToSixHundredEightAndSweepsBackToThirtyTwo) {
  Flight flight = Fly({200, 453, 500, 300}, 1, 'c', false);
  std::vector<int> expected = Range(200, 608, 8);
  ASSERT_EQ(expected.size(), 52u);
  std::vector<int> back = Range(616, 32, -8);
  ASSERT_EQ(back.size(), 74u);
  expected.insert(expected.end(), back.begin(), back.end());
  EXPECT_EQ(flight.shown, expected);
  EXPECT_EQ(flight.ticks, 126u);
  EXPECT_EQ(flight.endX, 24);
  EXPECT_EQ(flight.endY, 453);
  EXPECT_EQ(flight.hit, 0);
}

TEST(DroxBolts, DownFromPlayerOnesStartShowsOneBoltThenSweepsUp) {
  Flight flight = Fly({200, 453, 500, 300}, 1, 'x', true);
  std::vector<int> expected = {453};
  std::vector<int> back = Range(461, 29, -8);
  ASSERT_EQ(back.size(), 55u);
  expected.insert(expected.end(), back.begin(), back.end());
  EXPECT_EQ(flight.shown, expected);
  EXPECT_EQ(flight.endY, 21);
}

TEST(DroxBolts, EachPlayerUsesItsOwnDirectionKeys) {
  struct Case {
    int firer;
    char dir;
    bool flies;
    int end;  // the moving coordinate at the end
    bool vertical;
  };
  const std::vector<Case> cases = {
      {2, '1', true, 612, false},  // left from 500: out to 28, back past 610
      {2, '5', true, 452, true},   // up from 300: out to 28, back past 450
      {2, 'z', false, 500, false}, // player 1's key gives player 2 no flight
      {1, '3', false, 100, false},
      {1, 0, false, 100, false},   // no key remembered yet
      {1, 'a', false, 100, false},
  };
  for (const Case& c : cases) {
    Flight flight = Fly({100, 100, 500, 300}, c.firer, c.dir, c.vertical);
    EXPECT_EQ(flight.ticks > 0, c.flies) << c.firer << " " << c.dir;
    EXPECT_EQ(c.vertical ? flight.endY : flight.endX, c.end) << c.firer << " " << c.dir;
  }
}

TEST(DroxBolts, TheHitTestIsStrictAtFourteenPixels) {
  Flight miss = Fly({100, 200, 300, 214}, 1, 'c', false);
  EXPECT_EQ(miss.hit, 0);
  EXPECT_EQ(miss.endX, 20);  // the whole flight: out past 610 and back past 25
  Flight hit = Fly({100, 200, 300, 213}, 1, 'c', false);
  EXPECT_EQ(hit.hit, 1);
  // Hit where the bolt was shown at 292 (|292 - 300| < 14), then shown once
  // more 8 further on before the flight ends.
  ASSERT_GE(hit.shown.size(), 2u);
  EXPECT_EQ(hit.shown[hit.shown.size() - 2], 292);
  EXPECT_EQ(hit.shown.back(), 300);
  EXPECT_EQ(hit.endX, 292);
}

TEST(DroxBolts, AFigureCloseByIsHitAtTheFirstStep) {
  Flight flight = Fly({300, 300, 310, 290}, 2, '5', true);
  EXPECT_EQ(flight.hit, 1);
  EXPECT_EQ(flight.shown, (std::vector<int>{290, 282}));
}

TEST(DroxBolts, AHitOnTheReturnSweepEndsTheFlightAfterThatStep) {
  // Fired right; the other figure is behind the firer, on the same row.
  Flight flight = Fly({300, 200, 100, 205}, 1, 'c', false);
  EXPECT_EQ(flight.hit, 1);
  EXPECT_EQ(flight.shown.back(), 108);  // |108 - 100| < 14 is the first on the way back
  EXPECT_EQ(flight.endX, 100);
}

TEST(DroxBolts, TheFlightRepairsTheFirersFigureButNotTheOthers) {
  // Player 2 14 pixels off the bolt's row: not hit, but the bolt's wiping
  // circle crosses its outline.
  Figures g{200, 200, 400, 214};
  int gaps = 0;
  AttackRun run = RunAttack(g, [&] {
    drox::LastDir1 = 'c';
    drox::BoltAttack(1);
    for (auto p : pc::graph::CircleOffsets(10)) {
      EXPECT_EQ(ArenaPixel(200 + p.dx, 200 + p.dy), 10);
      gaps += ArenaPixel(400 + p.dx, 214 + p.dy) != 10;
    }
  });
  EXPECT_EQ(run.hit, 0);
  EXPECT_GT(gaps, 0);
}

// ---- Game over and the ways out ------------------------------------------------

// Player 1 climbs to Y 303, player 2 steps left and bolts along Y 300: a hit.
std::string HitKeys() { return std::string(30, 's') + "18"; }

TEST(DroxEnd, EscInTheMatchThenAnyKeyEndsAfterCloseGraph) {
  Script s = ToMatch();
  std::vector<Byte> over1, over2;
  s.Key(pc::HostKey::Escape);
  s.Wait(30000).Call([&] { over1 = Frame(); });
  s.Wait(60000).Call([&] { over2 = Frame(); });
  s.Wait(40000).Text("x");
  s.Wait(1000).Call([] {});  // the script is not spent when the program polls its last
  DroxRun run = RunDrox(std::move(s));
  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_FALSE(run.graphicsAtEnd);
  // The game-over screen: yellow words in the first minute, blue ones after.
  auto count = [](const std::vector<Byte>& f, Byte c) { return std::count(f.begin(), f.end(), c); };
  ASSERT_FALSE(over1.empty());
  EXPECT_GT(count(over1, 14), 100);
  EXPECT_EQ(count(over1, 1), 0);
  EXPECT_GT(count(over2, 1), 100);
  EXPECT_EQ(count(over1, 14) + count(over1, 0), 640 * 480);
}

TEST(DroxEnd, EscAtThePromptEndsInGraphicsMode) {
  Script s = ToMatch();
  Byte hit = 0;
  s.Text(HitKeys()).Wait(20000).Call([&] { hit = drox::Hit; });
  s.Wait(130000).Key(pc::HostKey::Escape);
  DroxRun run = RunDrox(std::move(s));
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(run.graphicsAtEnd);
}

TEST(DroxEnd, KeysTypedDuringTheGameOverWaitsAnswerThePromptAndTheRestAreDropped) {
  Script s = ToMatch();
  s.Text(HitKeys()).Wait(20000);
  s.Text("ab");           // during the first 60-second wait
  bool keysLeft = true;
  bool inTitle = false;
  s.Wait(150000).Call([&] {  // in the next title's sweep
    keysLeft = KeyPressed();
    inTitle = TheMachine().Display().graphics && drox::SweepFreq > 200;
  });
  s.Wait(SweepMs).Key(pc::HostKey::Escape);
  DroxRun run = RunDrox(std::move(s));
  EXPECT_TRUE(inTitle);
  EXPECT_FALSE(keysLeft);
  EXPECT_EQ(run.result.exitCode, 0);
  // Two sweeps: the program started its cycle again.
  EXPECT_EQ(Tones(run.host->SpeakerLog()).size() > 160, true);
}

TEST(DroxEnd, TheNextMatchStartsAfreshButKeepsTheRememberedDirections) {
  Script s = ToMatch();
  s.Text("q");                   // DrawColor 9 in the first match
  s.Text(HitKeys()).Wait(20000);
  s.Wait(130000).Text("x");      // answers the prompt: a new cycle
  s.Wait(SweepMs + 2000).Text(" ").Wait(500);
  struct Seen {
    int p1x, p1y, p2x, p2y, color;
    Byte hit;
    char action1, action2, lastDir1, lastDir2;
  } seen{};
  s.Call([&] {
    seen = {drox::Player1X, drox::Player1Y, drox::Player2X, drox::Player2Y, drox::DrawColor,
            drox::Hit, drox::Action1, drox::Action2, drox::LastDir1, drox::LastDir2};
  });
  // Player 2's bolt uses the direction the first match left it ("1": left).
  pc::Nanos boltAt = s.cursor;
  s.Text("8").Wait(15000);
  DroxRun run = RunDrox(std::move(s));
  EXPECT_EQ(seen.p1x, 200);
  EXPECT_EQ(seen.p1y, 453);
  EXPECT_EQ(seen.p2x, 500);
  EXPECT_EQ(seen.p2y, 300);
  EXPECT_EQ(seen.color, 10);
  EXPECT_EQ(seen.hit, 0);
  EXPECT_EQ(seen.action1, drox::NoAction);
  EXPECT_EQ(seen.action2, drox::NoAction);
  EXPECT_EQ(seen.lastDir1, '8');  // the hit round's key
  EXPECT_EQ(seen.lastDir2, '1');
  std::vector<unsigned> ticks = Tones(run.host->SpeakerLog(), boltAt);
  EXPECT_FALSE(ticks.empty());
  for (unsigned hz : ticks) EXPECT_EQ(hz, 100u);
}

}  // namespace
