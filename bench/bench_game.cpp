// The duel game on the headless host: a whole scripted cycle (title with its
// tone sweep, a match of a few hundred rounds with every attack, the game-over
// screen), and the graphics operations its frames are made of.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/drox.h"
#include "host/headless/headless_host.h"
#include "platform/graph.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"

namespace {

using pc::headless::Script;

// Waits long enough for each attack to finish before the next key.
Script Cycle() {
  Script s;
  s.Wait(81 * 5000 + 3000).Text(" ").Wait(500);
  auto moves = [&s](int rounds) {
    const std::string keys = "sc53xz21q7";
    for (int i = 0; i < rounds; ++i) s.Text(std::string(1, keys[static_cast<std::size_t>(i) % keys.size()]));
  };
  moves(100);
  s.Text("w").Wait(21000);  // pulses of both players, missing
  s.Text("4").Wait(21000);
  s.Text("e").Wait(5500);   // bursts
  s.Text("9").Wait(5500);
  s.Text("c").Text("a").Wait(14000);  // bolts, right along each player's row
  s.Text("3").Text("8").Wait(14000);
  moves(200);
  s.Key(pc::HostKey::Escape);         // the match ends by Esc ...
  s.Wait(121000).Text("x");           // ... the prompt is answered and the program ends
  s.Wait(1000).Call([] {});
  return s;
}

void BM_DroxWholeCycle(benchmark::State& state) {
  const Script script = Cycle();
  double virtualSeconds = 0;
  for (auto _ : state) {
    pc::headless::HeadlessHost host(script);
    pc::RunResult result = pc::RunProgram(host, DroxProgram, {});
    if (result.why != pc::StopRun::Why::Halt) state.SkipWithError("the cycle did not end normally");
    virtualSeconds += static_cast<double>(host.Now()) / 1e9;
  }
  state.counters["virtual_s_per_run"] = virtualSeconds / static_cast<double>(state.iterations());
  state.counters["times_real_time"] = benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DroxWholeCycle)->Unit(benchmark::kMillisecond);

template <typename Draw>
void InGraphics(benchmark::State& state, Draw draw) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    Integer driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    SetViewPort(20, 20, 620, 460, true);
    for (auto _ : state) draw();
  }, {});
}

void BM_CircleRadius10(benchmark::State& state) {
  InGraphics(state, [] { Circle(300, 200, 10); });
}
BENCHMARK(BM_CircleRadius10);

void BM_ArenaBar(benchmark::State& state) {
  InGraphics(state, [] {
    SetFillStyle(SolidFill, 1);
    Bar(0, 0, 640, 480);
  });
}
BENCHMARK(BM_ArenaBar)->Unit(benchmark::kMicrosecond);

void BM_BallXorPut(benchmark::State& state) {
  std::vector<Byte> image;
  InGraphics(state, [&] {
    if (image.empty()) {
      image.resize(ImageSize(0, 0, 20, 20));
      GetImage(0, 0, 20, 20, image.data());
    }
    PutImage(100, 100, image.data(), XORPut);
  });
}
BENCHMARK(BM_BallXorPut);

void BM_GothicCaption(benchmark::State& state) {
  InGraphics(state, [] {
    SetTextStyle(GothicFont, HorizDir, 5);
    OutTextXY(80, -15, "Brakvane presents:");
  });
}
BENCHMARK(BM_GothicCaption)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
