// The picture converter: the art set (every piece Debian's packages install,
// in every format both read) side by side with ansilove, piece by piece, in
// time and PNG size; one picture to PNG in the process and as a command beside
// ansilove on the same file, whole pieces (the tallest of ansilove's
// examples, a 4 MB ANSI) beside it in time and memory, and a batch of 10,000
// pictures to .gyf and to PNG on 1 to all cores. GYFCONV=path times another
// build of the command instead (an older one, say) against the same set.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vga_font.h"
#include "platform/vga_palette.h"
#include "tests/gyfconv/picture_fixtures.h"
#include "tools/gyfconv/batch.h"
#include "tools/gyfconv/convert.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace gyfconv;

// The command measured: this build's, or the one GYFCONV names.
const std::string& Gyfconv() {
  static const std::string path = std::getenv("GYFCONV") ? std::getenv("GYFCONV") : GYFCONV_PATH;
  return path;
}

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
  const std::vector<std::string> ours = {Gyfconv(), "-q", bin, (dir / "ours.png").string()};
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
  const std::vector<std::string> ours = {Gyfconv(), "-q", piece, (dir / "ours.png").string()};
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

// The art set: every ANSI piece Debian's packages install (ansilove's
// examples, francine's login screens), each also made by the benchmark into
// BIN, XBin, ArtWorx, iCE Draw, TundraDraw and PCBoard, its top 80x25 into a
// .gyf and its text into UTF-8: every format gyfconv reads, and ansilove too
// but the last. `theirs` is how ansilove is told to draw it.
struct Piece {
  std::string format, file;
  std::vector<std::string> theirs;
  bool ansiloveReads = true;
};

std::vector<Piece> ArtSet(const fs::path& dir) {
  std::vector<fs::path> sources;
  for (const char* folder : {"/usr/share/doc/ansilove/examples", "/usr/share/francine"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().extension() == ".ans") sources.push_back(it->path());
    }
  }
  std::sort(sources.begin(), sources.end());
  std::vector<Byte> palette6, font;
  for (const pc::Rgb& c : pc::VgaPalette) palette6.insert(palette6.end(), {Byte(c.r >> 2), Byte(c.g >> 2), Byte(c.b >> 2)});
  for (int ch = 0; ch < 256; ++ch) {
    const pc::Glyph8x16& glyph = pc::VgaGlyph8x16(static_cast<Byte>(ch));
    font.insert(font.end(), glyph.begin(), glyph.end());
  }
  std::vector<Piece> set;
  for (const fs::path& source : sources) {
    std::ifstream in(source, std::ios::binary);
    const std::vector<Byte> file{std::istreambuf_iterator<char>(in), {}};
    Notes notes;
    SaucedPicture decoded;
    try {
      decoded = Decode(Format::Ansi, file, std::nullopt, notes);
    } catch (const InputError&) {
      continue;
    }
    const TextPicture& p = decoded.picture;
    const std::string stem = (dir / source.stem()).string();
    const auto add = [&](const std::string& format, const std::string& extension, const std::vector<Byte>& bytes,
                         std::vector<std::string> theirs, bool ansiloveReads = true) {
      Write(stem + extension, bytes);
      set.push_back({format, stem + extension, std::move(theirs), ansiloveReads});
    };
    ConvertOptions options;
    options.date = "20240101";
    const bool nineDot = LayoutOf(decoded.sauce).nineDot;
    add("ans", ".ans", file, {"-S"});
    add("bin", ".bin", Encode(Format::Bin, p, decoded.sauce, options, notes),
        nineDot ? std::vector<std::string>{"-S", "-b", "9"} : std::vector<std::string>{"-S"});
    add("xb", ".xb", Encode(Format::XBin, p, decoded.sauce, options, notes), {});
    if (p.width == ScreenCols) {
      add("adf", ".adf", testing::AdfFile(p, palette6, font), {});
      add("idf", ".idf", testing::IdfFile(p, font, palette6), {});
      add("tnd", ".tnd", testing::TndFile(p), {});
      add("pcb", ".pcb", testing::PcbFile(p), {});
    }
    FitOptions crop;
    crop.crop = true;
    add("gyf", ".gyf", PageBytes(FitToScreen(p, crop, notes)), {"-t", "bin", "-c", "80"});
    options.colours = TextColours::Ansi16;
    add("utf8", ".txt", Encode(Format::Utf8, p, std::nullopt, options, notes), {}, false);
  }
  return set;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each piece to PNG by gyfconv and by ansilove, taking turns, every
// iteration: per piece the ratio of their median times (ansilove's over
// gyfconv's: above 1, gyfconv is faster) and of their PNGs' sizes (gyfconv's
// over ansilove's), and the median of each over the pieces, in all and by
// format.
void BM_ArtSetSideBySideWithAnsilove(benchmark::State& state) {
  const fs::path dir = Scratch("art");
  const std::vector<Piece> set = ArtSet(dir);
  if (set.empty()) {
    state.SkipWithError("no art: install ansilove (and francine) from Debian");
    return;
  }
  std::vector<std::vector<double>> ours(set.size()), theirs(set.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      const Piece& piece = set[i];
      // Argument 0: each output is a new file, as when art is converted.
      // 1: each replaces the last one, which costs both commands about 0.4
      // ms more on ext4, whose replaced files are written out first.
      if (state.range(0) == 0) {
        fs::remove(piece.file + ".ours.png");
        fs::remove(piece.file + ".theirs.png");
      }
      const double a = Time({Gyfconv(), "-q", piece.file, piece.file + ".ours.png"});
      if (a < 0) {
        state.SkipWithError(("gyfconv failed on " + piece.file).c_str());
        return;
      }
      ours[i].push_back(a);
      if (!piece.ansiloveReads) continue;
      std::vector<std::string> args = {"/usr/bin/ansilove", "-q"};
      args.insert(args.end(), piece.theirs.begin(), piece.theirs.end());
      args.insert(args.end(), {"-o", piece.file + ".theirs.png", piece.file});
      const double b = Time(args);
      if (b < 0) {
        state.SkipWithError(("ansilove failed on " + piece.file).c_str());
        return;
      }
      theirs[i].push_back(b);
    }
  }
  std::vector<double> speed, size, oursMs, theirsMs;
  std::map<std::string, std::vector<double>> speedOf, sizeOf;
  for (std::size_t i = 0; i < set.size(); ++i) {
    oursMs.push_back(Median(ours[i]) * 1e3);
    if (!set[i].ansiloveReads) continue;
    theirsMs.push_back(Median(theirs[i]) * 1e3);
    const double x = Median(theirs[i]) / Median(ours[i]);
    const double s = static_cast<double>(fs::file_size(set[i].file + ".ours.png")) /
                     static_cast<double>(fs::file_size(set[i].file + ".theirs.png"));
    speed.push_back(x), size.push_back(s);
    speedOf[set[i].format].push_back(x), sizeOf[set[i].format].push_back(s);
    if (std::getenv("GYFCONV_BENCH_PIECES")) {
      std::fprintf(stderr, "%-40s %7.2f ms %7.2f ms  %5.2fx  size %.3f\n", fs::path(set[i].file).filename().c_str(),
                   Median(ours[i]) * 1e3, Median(theirs[i]) * 1e3, x, s);
    }
  }
  state.counters["pieces"] = static_cast<double>(set.size());
  state.counters["gyfconv_ms"] = Median(oursMs);
  state.counters["ansilove_ms"] = Median(theirsMs);
  state.counters["times_as_fast"] = Median(speed);
  state.counters["times_as_fast_min"] = *std::min_element(speed.begin(), speed.end());
  state.counters["times_as_fast_max"] = *std::max_element(speed.begin(), speed.end());
  state.counters["png_size"] = Median(size);
  for (const auto& [format, values] : speedOf) {
    state.counters["x_" + format] = Median(values);
    state.counters["size_" + format] = Median(sizeOf[format]);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ArtSetSideBySideWithAnsilove)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond);

// 10,000 BIN files to .gyf (first argument 0) or PNG (1), on as many threads
// as the second says.
void BM_Batch10000(benchmark::State& state) {
  // Made once for every run of it, and removed when the benchmarks end.
  struct Inputs {
    fs::path dir = Scratch("batch_in");
    Inputs() {
      const std::vector<Byte> bin = ArtworkBin();
      for (int i = 0; i < 10000; ++i) Write(dir / ("art" + std::to_string(i) + ".bin"), bin);
    }
    ~Inputs() { fs::remove_all(dir); }
  };
  static const Inputs inputs;
  const fs::path& in = inputs.dir;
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
