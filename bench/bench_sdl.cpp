// The window host: presenting frames at 1440x1080, the CPU a program costs
// while it waits for a key, the time to the first frame, and the delay from
// a speaker change to its sound. Needs a display (DISPLAY); without one SDL's
// offscreen driver stands in, which measures the host's own work only.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "host/audio/speaker_audio.h"
#include "host/sdl/window_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program.h"

namespace {

using pc::sdl::WindowHost;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void UseSomeDisplay() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || *d == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

std::unique_ptr<WindowHost> OpenHost(benchmark::State& state) {
  UseSomeDisplay();
  pc::sdl::WindowOptions options;
  options.width = 1440;
  options.height = 1080;
  options.audio = false;
  std::string why;
  std::unique_ptr<WindowHost> host = WindowHost::Create(options, why);
  if (!host) state.SkipWithError(why.c_str());
  return host;
}

void FillText(unsigned seed) {
  std::mt19937 rng(seed);
  Byte* page = pc::TheMachine().TextPage();
  for (int i = 0; i < pc::TextPageBytes; i += 2) {
    page[i] = static_cast<Byte>(rng());
    page[i + 1] = static_cast<Byte>(rng() & 0x7F);
  }
  pc::TheMachine().VideoChanged();
}

void FillGraphics(unsigned seed) {
  std::mt19937 rng(seed);
  Byte* fb = pc::TheMachine().Framebuffer();
  for (int i = 0; i < pc::GraphWidth * pc::GraphHeight; ++i) fb[i] = static_cast<Byte>(rng() & 15);
  pc::TheMachine().VideoChanged();
}

// A whole frame: render, scale to 1440x1080, hand to the window system.
void BM_PresentTextFrame1440x1080(benchmark::State& state) {
  auto host = OpenHost(state);
  if (!host) return;
  pc::TheMachine().PowerOn(*host, {});
  host->PresentNow(true);
  unsigned seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    FillText(seed++);
    state.ResumeTiming();
    host->PresentNow(true);
  }
  pc::TheMachine().PowerOff();
}
BENCHMARK(BM_PresentTextFrame1440x1080)->Unit(benchmark::kMicrosecond);

void BM_PresentGraphicsFrame1440x1080(benchmark::State& state) {
  auto host = OpenHost(state);
  if (!host) return;
  pc::TheMachine().PowerOn(*host, {});
  pc::TheMachine().SetGraphicsMode();
  host->PresentNow(true);
  unsigned seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    FillGraphics(seed++);
    state.ResumeTiming();
    host->PresentNow(true);
  }
  pc::TheMachine().PowerOff();
}
BENCHMARK(BM_PresentGraphicsFrame1440x1080)->Unit(benchmark::kMicrosecond);

// What typing costs: one cell changes, only its part of the window is
// scaled and sent.
void BM_PresentOneTypedCell(benchmark::State& state) {
  auto host = OpenHost(state);
  if (!host) return;
  pc::TheMachine().PowerOn(*host, {});
  FillText(7);
  host->PresentNow(true);
  Byte* page = pc::TheMachine().TextPage();
  int n = 0;
  for (auto _ : state) {
    page[(n % 2000) * 2] = static_cast<Byte>('A' + n % 26);
    ++n;
    pc::TheMachine().VideoChanged();
    host->PresentNow(false);
  }
  pc::TheMachine().PowerOff();
}
BENCHMARK(BM_PresentOneTypedCell)->Unit(benchmark::kMicrosecond);

// A program that waits for a key for three seconds: CPU time over wall time,
// and how often the host woke. range(0) 1 as the editor waits (a blinking
// text cursor, the mouse cursor shown): the host wakes for the blink only;
// 0 with nothing that blinks (the cursor hidden): it sleeps throughout. The
// wait ends as a user's Ctrl+C ends it, with SIGTERM from another thread.
void BM_WaitingForAKey(benchmark::State& state) {
  bool blinking = state.range(0) != 0;
  for (auto _ : state) {
    auto host = OpenHost(state);
    if (!host) return;
    double cpu0 = 0;
    std::uint64_t wakes0 = 0;
    std::chrono::steady_clock::time_point wall0;
    std::thread stopper;
    pc::RunBody(*host, [&] {
      FillText(3);
      if (blinking) {
        pc::TheMachine().mouse().Show();
      } else {
        pc::TheMachine().WriteB(BiosDataSeg, BiosCursorShape + 1, 0x20);  // the cursor off
      }
      pc::TheMachine().IdleUntil(pc::TheMachine().Now() + pc::NanosPerMilli);  // one wait: the window is up
      cpu0 = CpuSeconds();
      wakes0 = host->WakeUps();
      wall0 = std::chrono::steady_clock::now();
      stopper = std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        kill(getpid(), SIGTERM);
      });
      while (!KeyPressed()) {
      }
    }, {});
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double cpu = CpuSeconds() - cpu0;
    stopper.join();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["frames"] = static_cast<double>(host->Presents());
    state.counters["wakeups"] = static_cast<double>(host->WakeUps() - wakes0);
  }
}
BENCHMARK(BM_WaitingForAKey)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From opening the host to the first frame on the screen; range(0) 1 with
// sound on (SDL's default device, looked for in the background; none on the
// benchmark machine), 0 without.
void BM_StartToFirstFrame(benchmark::State& state) {
  UseSomeDisplay();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string why;
    pc::sdl::WindowOptions options;
    options.audio = state.range(0) != 0;
    auto host = WindowHost::Create(options, why);
    if (!host) {
      state.SkipWithError(why.c_str());
      return;
    }
    pc::RunBody(*host, [] { pc::TheMachine().IdleUntil(pc::TheMachine().Now() + pc::NanosPerMilli); }, {});
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.counters["first_frame_ms"] = static_cast<double>(host->FirstFrameAt()) / 1e6;
    state.counters["open_and_show_ms"] = ms;
    // Frames presented by then: the window's own events at showing it ask
    // for no second one.
    state.counters["frames"] = static_cast<double>(host->Presents());
  }
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a speaker change to the moment its first sample leaves SDL's buffer,
// on the default audio device (or SDL_AUDIODRIVER's); on a machine without
// one, SDL's disk driver, which keeps a device's pace.
void BM_SpeakerChangeToSound(benchmark::State& state) {
  auto origin = std::chrono::steady_clock::now();
  std::string why;
  auto audio = pc::audio::SpeakerAudio::Open(origin, why);
  if (!audio) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    audio = pc::audio::SpeakerAudio::Open(origin, why);
    state.SetLabel("disk driver");
  }
  if (!audio) {
    state.SkipWithError(why.c_str());
    return;
  }
  auto now = [&] {
    return static_cast<pc::Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - origin).count());
  };
  double sum = 0, worst = 0;
  int n = 0;
  for (auto _ : state) {
    audio->SpeakerChanged(now(), pc::PitHz / 440);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    double ms = static_cast<double>(audio->LastChangeLatency()) / 1e6;
    audio->SpeakerChanged(now(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    sum += ms;
    worst = std::max(worst, ms);
    ++n;
  }
  state.counters["latency_ms"] = n ? sum / n : 0;
  state.counters["worst_ms"] = worst;
  state.counters["planned_ms"] = static_cast<double>(audio->Latency()) / 1e6;
  state.counters["buffer_samples"] = audio->BufferSamples();
}
BENCHMARK(BM_SpeakerChangeToSound)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
