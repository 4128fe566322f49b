// Films of drox's whole cycle (the title's 405-second sweep, the match of
// docs/pictures/drox-match.dos, the game-over screen) as dosrun --video makes
// them: the program on the headless host and every frame and sample encoded,
// the encoders on one thread. The figure is the cycle's length over the time
// it takes; a run without a film is beside it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/drox.h"
#include "host/film/film_recorder.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

namespace fs = std::filesystem;

// The path starts at PC_SOURCE_DIR, so the script is found whatever directory the benchmark runs
// in.
pc::headless::Script MatchScript() {
  std::ifstream in(std::string(PC_SOURCE_DIR) + "/docs/pictures/drox-match.dos");
  std::stringstream text;
  text << in.rdbuf();
  return pc::headless::ParseScript(text.str());
}

// Hands the host's events on to the recorder while the program runs. It keeps only a reference, so
// the recorder must outlive it.
class Filming : public pc::headless::RunObserver {
 public:
  explicit Filming(pc::film::FilmRecorder& film) : film_(film) {}
  // The event carries only the two times, so the picture for that span is taken from the machine
  // at the moment of the call.
  void ClockMoves(pc::Nanos from, pc::Nanos to) override { film_.ClockMoves(from, to, pc::TheMachine().Display()); }
  void SpeakerChanged(pc::Nanos at, unsigned divisor) override { film_.SpeakerChanged(at, divisor); }

 private:
  pc::film::FilmRecorder& film_;
};

// An empty extension means a run with no recorder and no observer, the baseline for the others.
// The process id in the name keeps runs at the same time apart, and iterations of one run reuse
// the same path.
void Film(benchmark::State& state, const char* extension) {
  const pc::headless::Script script = MatchScript();
  const fs::path path = fs::temp_directory_path() / ("bench_film_" + std::to_string(getpid()) + extension);
  double seconds = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    pc::headless::HeadlessHost host(script);
    // Declared before filming, so that filming, which refers to the recorder, is destroyed first.
    std::unique_ptr<pc::film::FilmRecorder> film;
    std::unique_ptr<Filming> filming;
    if (*extension != '\0') {
      pc::film::FilmSettings settings;
      settings.encoder.threads = 1;
      film = std::make_unique<pc::film::FilmRecorder>(path.string(), settings);
      filming = std::make_unique<Filming>(*film);
      host.SetObserver(filming.get());
    }
    pc::RunProgram(host, DroxProgram, {});
    if (film) {
      // The recorder is given the end time and the final picture here; the size is read only after
      // that, once the film is finished.
      film->Finish(host.Now(), pc::TheMachine().Display());
      bytes = fs::file_size(path);
    }
    // Each iteration has a new host, so Now() is the length of this cycle alone, in nanoseconds:
    // 405e9 adds 405 seconds.
    seconds += static_cast<double>(host.Now()) / 1e9;
  }
  fs::remove(path);
  state.counters["cycle_s"] = seconds / static_cast<double>(state.iterations());
  // A rate counter is divided by the measured time: a 600-second cycle done in 20 seconds shows as
  // 30.
  state.counters["times_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  if (bytes != 0) state.counters["film_bytes"] = static_cast<double>(bytes);
}

void BM_DroxCycleWithoutFilm(benchmark::State& state) { Film(state, ""); }
void BM_DroxCycleFilmMp4(benchmark::State& state) { Film(state, ".mp4"); }
void BM_DroxCycleFilmWebm(benchmark::State& state) { Film(state, ".webm"); }
void BM_DroxCycleFilmWebp(benchmark::State& state) { Film(state, ".webp"); }
void BM_DroxCycleFilmGif(benchmark::State& state) { Film(state, ".gif"); }
BENCHMARK(BM_DroxCycleWithoutFilm)->Unit(benchmark::kMillisecond);
// One iteration is one whole cycle. With UseRealTime the rate is taken over wall time, while the
// run without a film uses the benchmark's default, CPU time.
BENCHMARK(BM_DroxCycleFilmMp4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DroxCycleFilmWebm)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DroxCycleFilmWebp)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DroxCycleFilmGif)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
