// What a waiting program costs: the idle point must make busy polling free.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"
#include "platform/runtime.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The editor's main loop in miniature: poll the mouse and the keyboard as fast
// as the loop runs, for 10 s of real time on the real clock.
void PollLoop() {
  Registers regs;
  for (;;) {
    regs.AX = 3;
    Intr(0x33, regs);
    if (KeyPressed()) ReadKey();
  }
}

void BM_WaitingProgramCpu(benchmark::State& state) {
  for (auto _ : state) {
    pc::headless::Options options;
    options.realTime = true;
    pc::headless::HeadlessHost host(pc::headless::Script{}.Wait(10000).End(), options);
    double before = CpuSeconds();
    pc::RunBody(host, PollLoop, {});
    double cpu = CpuSeconds() - before;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / (static_cast<double>(host.Now()) / 1e9);
  }
}
BENCHMARK(BM_WaitingProgramCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One KeyPressed poll that finds nothing.
void BM_KeyPressedPoll(benchmark::State& state) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    for (auto _ : state) benchmark::DoNotOptimize(KeyPressed());
  }, {});
}
BENCHMARK(BM_KeyPressedPoll);

// One character through the console library's output, wrapping and scrolling.
void BM_ConsoleWriteChar(benchmark::State& state) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    for (auto _ : state) Write('x');
  }, {});
}
BENCHMARK(BM_ConsoleWriteChar);

}  // namespace

BENCHMARK_MAIN();
