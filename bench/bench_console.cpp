// Console output and line input: what a full-screen repaint through the
// console library and a long typed line cost.
#include <benchmark/benchmark.h>

#include <string>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

// A picture repaint in the style of the programs: every cell placed with
// GotoXY and written with Write, the bottom-right one included.
void BM_RepaintThroughTheConsole(benchmark::State& state) {
  pc::headless::HeadlessHost host;
  pc::RunBody(host, [&] {
    for (auto _ : state) {
      for (Byte y = 1; y <= 25; ++y) {
        for (Byte x = 1; x <= 80; ++x) {
          if (x == 80 && y == 25) continue;
          GotoXY(x, y);
          Write(static_cast<char>('A' + (x + y) % 26));
        }
      }
    }
  }, {});
  state.SetItemsProcessed(state.iterations() * 1999);
}
BENCHMARK(BM_RepaintThroughTheConsole);

// A screenful of text as one string: wrapping and scrolling included.
void BM_WriteScrollingText(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += (i % 61 == 60) ? '\n' : static_cast<char>('a' + i % 26);
  pc::headless::HeadlessHost host;
  pc::RunBody(host, [&] {
    for (auto _ : state) Write(text);
  }, {});
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WriteScrollingText);

// A line of 14 characters and Enter, all waiting in the 15-key buffer.
void BM_ReadShortLine(benchmark::State& state) {
  pc::headless::HeadlessHost host;
  pc::RunBody(host, [&] {
    pc::Keyboard& keyboard = pc::TheMachine().keyboard();
    std::string line;
    for (auto _ : state) {
      for (int i = 0; i < 14; ++i) keyboard.Push({static_cast<Byte>('a' + i), 0x1E});
      keyboard.Push({13, 0x1C});
      ReadLn(line);
      benchmark::DoNotOptimize(line);
    }
  }, {});
}
BENCHMARK(BM_ReadShortLine);

}  // namespace

BENCHMARK_MAIN();
