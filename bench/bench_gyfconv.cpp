// The picture converter: one picture to PNG in the process and as a command
// side by side with ansilove on the same file, whole pieces (the tallest of
// ansilove's examples, a 4 MB ANSI) side by side with it in time and memory,
// and a batch of 10,000 pictures to .gyf and to PNG on 1 to all cores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/gyfconv/batch.h"
#include "tools/gyfconv/convert.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace gyfconv;

// A picture as art is drawn: runs of shade blocks and letters in a few
// colours, not noise (which no picture is, and which compresses unlike one).
TextPicture Artwork() {
  TextPicture p(ScreenCols, ScreenRows);
  static const Byte Shades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, ' '};
  for (int r = 0; r < ScreenRows; ++r) {
    for (int c = 0; c < ScreenCols; ++c) {
      const int band = (c / 7 + r / 3) % 7;
      const bool text = r % 6 == 2 && c > 10 && c < 60;
      p.At(c, r) = text ? TextCell{static_cast<Byte>('A' + (c * 7 + r) % 26), 0x1F}
                        : TextCell{Shades[band], static_cast<Byte>((band + 1) | ((r / 5) << 4))};
    }
  }
  return p;
}

// Every cell another character in another colour: the busiest a picture gets.
TextPicture Busy() {
  TextPicture p(ScreenCols, ScreenRows);
  for (std::size_t i = 0; i < p.cells.size(); ++i) {
    p.cells[i] = {static_cast<Byte>(i * 7), static_cast<Byte>(i * 13)};
  }
  return p;
}

std::vector<Byte> AsBin(const TextPicture& picture) {
  Notes notes;
  ConvertOptions options;
  options.date = "20240101";
  return Encode(Format::Bin, picture, std::nullopt, options, notes);
}

std::vector<Byte> ArtworkBin() { return AsBin(Artwork()); }

// Argument 0: the artwork; 1: the busy picture.
std::vector<Byte> PictureBin(std::int64_t which) { return which == 0 ? ArtworkBin() : AsBin(Busy()); }

fs::path Scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("bench_gyfconv_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Write(const fs::path& path, const std::vector<Byte>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Run {
  double seconds = -1;  // below 0: it failed
  double megabytes = 0;  // its peak resident memory
};

// Runs a command to its end, its output thrown away: the time it took and
// its peak memory.
Run Measure(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  rusage usage{};
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && wait4(pid, &status, 0, &usage) == pid &&
      WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

double Time(const std::vector<std::string>& args) { return Measure(args).seconds; }

void BM_PictureToPng(benchmark::State& state) {
  const std::vector<Byte> bin = PictureBin(state.range(0));
  ConvertOptions options;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Notes notes;
    const std::vector<Byte> png = Convert(Format::Bin, Format::Png, bin, options, notes);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PictureToPng)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two commands take turns on the same BIN, so that the machine's load
// falls on both alike.
void BM_PngSideBySideWithAnsilove(benchmark::State& state) {
  const fs::path dir = Scratch("side");
  const std::string bin = (dir / "art.bin").string();
  Write(bin, PictureBin(state.range(0)));
  const std::vector<std::string> ours = {GYFCONV_PATH, "-q", bin, (dir / "ours.png").string()};
  const std::vector<std::string> theirs = {"/usr/bin/ansilove", "-q", "-t", "bin", "-c", "80", "-o",
                                           (dir / "theirs.png").string(), bin};
  double oursTotal = 0, theirsTotal = 0;
  for (auto _ : state) {
    const double a = Time(ours), b = Time(theirs);
    if (a < 0 || b < 0) {
      state.SkipWithError("a command failed (is ansilove installed?)");
      break;
    }
    oursTotal += a;
    theirsTotal += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gyfconv_ms"] = oursTotal / n * 1e3;
  state.counters["ansilove_ms"] = theirsTotal / n * 1e3;
  state.counters["ansilove_over_gyfconv"] = oursTotal > 0 ? theirsTotal / oursTotal : 0;
  fs::remove_all(dir);
}
BENCHMARK(BM_PngSideBySideWithAnsilove)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

// The tallest of the examples ansilove's package installs, if it installs any.
fs::path TallestExample() {
  const fs::path examples = "/usr/share/doc/ansilove/examples";
  fs::path tallest;
  std::size_t lines = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(examples, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().extension() != ".ans") continue;
    Notes notes;
    std::ifstream in(it->path(), std::ios::binary);
    const std::vector<Byte> file{std::istreambuf_iterator<char>(in), {}};
    try {
      const SaucedPicture p = Decode(Format::Ansi, file, std::nullopt, notes);
      if (static_cast<std::size_t>(p.picture.height) > lines) lines = static_cast<std::size_t>(p.picture.height), tallest = it->path();
    } catch (const InputError&) {
    }
  }
  return tallest;
}

// A 4 MB ANSI piece, 80 columns: shade blocks and letters, the colours
// changing every four cells, rows wrapping by themselves.
std::vector<Byte> FourMegabyteAnsi() {
  std::string text;
  static const char Shades[] = {'\xB0', '\xB1', '\xB2', '\xDB', 'A', 'n', 's', 'i'};
  for (int i = 0; text.size() < 4'000'000 - 64; ++i) {
    text += "\x1b[" + std::string(i % 3 == 0 ? "1;" : "0;") + std::to_string(30 + i % 8) + ";" +
            std::to_string(40 + (i / 8) % 8) + "m";
    for (int k = 0; k < 4; ++k) text += Shades[(i + k) % 8];
  }
  return {text.begin(), text.end()};
}

// gyfconv and ansilove take turns on the same whole piece: 0 the tallest
// example, 1 the 4 MB ANSI.
void BM_WholePieceSideBySideWithAnsilove(benchmark::State& state) {
  const fs::path dir = Scratch("whole");
  const std::string piece = (dir / "piece.ans").string();
  if (state.range(0) == 0) {
    const fs::path example = TallestExample();
    if (example.empty()) {
      state.SkipWithError("ansilove's package installs no examples");
      return;
    }
    fs::copy_file(example, piece);
    state.SetLabel(example.filename().string());
  } else {
    Write(piece, FourMegabyteAnsi());
  }
  const std::vector<std::string> ours = {GYFCONV_PATH, "-q", piece, (dir / "ours.png").string()};
  const std::vector<std::string> theirs = {"/usr/bin/ansilove", "-q", "-S", "-o", (dir / "theirs.png").string(), piece};
  double oursTotal = 0, theirsTotal = 0, oursMb = 0, theirsMb = 0;
  for (auto _ : state) {
    const Run a = Measure(ours), b = Measure(theirs);
    if (a.seconds < 0 || b.seconds < 0) {
      state.SkipWithError("a command failed (is ansilove installed?)");
      break;
    }
    oursTotal += a.seconds, theirsTotal += b.seconds;
    oursMb = std::max(oursMb, a.megabytes), theirsMb = std::max(theirsMb, b.megabytes);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gyfconv_ms"] = oursTotal / n * 1e3;
  state.counters["ansilove_ms"] = theirsTotal / n * 1e3;
  state.counters["ansilove_over_gyfconv"] = oursTotal > 0 ? theirsTotal / oursTotal : 0;
  state.counters["gyfconv_MB"] = oursMb;
  state.counters["ansilove_MB"] = theirsMb;
  state.counters["png_bytes"] = static_cast<double>(fs::file_size(dir / "ours.png"));
  fs::remove_all(dir);
}
BENCHMARK(BM_WholePieceSideBySideWithAnsilove)->Arg(0)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePieceSideBySideWithAnsilove)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// 10,000 BIN files to .gyf (first argument 0) or PNG (1), on as many threads
// as the second says.
void BM_Batch10000(benchmark::State& state) {
  static const fs::path in = [] {
    const fs::path dir = Scratch("batch_in");
    const std::vector<Byte> bin = ArtworkBin();
    for (int i = 0; i < 10000; ++i) Write(dir / ("art" + std::to_string(i) + ".bin"), bin);
    return dir;
  }();
  const Format to = state.range(0) == 0 ? Format::Gyf : Format::Png;
  const fs::path out = Scratch("batch_out_" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)));
  std::vector<Job> jobs;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "art" + std::to_string(i);
    jobs.push_back({(in / (name + ".bin")).string(), (out / (name + std::string(FormatExtension(to)))).string(),
                    Format::Bin, to});
  }
  std::size_t failed = 0;
  for (auto _ : state) {
    ConvertFiles(jobs, ConvertOptions{}, static_cast<unsigned>(state.range(1)),
                 [&](std::size_t, const Outcome& o) { failed += o.code != ExitOk; });
  }
  if (failed > 0) state.SkipWithError("conversions failed");
  state.counters["pictures/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
  fs::remove_all(out);
}
BENCHMARK(BM_Batch10000)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 12, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))}})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
