// The terminal host: bytes a frame sends, the cost of composing and encoding
// frames and of decoding input, and, through a pseudo-terminal with the real
// gyfedit, key-to-screen latency, the cost of waiting for a key and the
// resident memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/block_graphics.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/kitty_image.h"

#include "host/terminal/screen_writer.h"
#include "host/terminal/sixel_image.h"

using namespace pc;
using namespace pc::terminal;

namespace {

struct Page {
  std::array<Byte, TextPageBytes> bytes{};
  DisplayView View() const {
    DisplayView v;
    v.text = bytes.data();
    return v;
  }
};

// The editor's screen: blank cells in black on blue, a few lines of text.
Page EditorPage() {
  Page p;
  for (int i = 0; i < TextPageBytes; i += 2) {
    p.bytes[i] = ' ';
    p.bytes[i + 1] = 0x10;
  }
  for (int i = 0; i < 200; ++i) {
    p.bytes[i * 2] = static_cast<Byte>('a' + i % 26);
    p.bytes[i * 2 + 1] = 0x1F;
  }
  return p;
}

// Every cell a different colour from its neighbour, every code in use.
Page ColourfulPage() {
  Page p;
  for (int i = 0; i < TextCols * TextRows; ++i) {
    p.bytes[i * 2] = static_cast<Byte>(i * 7 + 1);
    p.bytes[i * 2 + 1] = static_cast<Byte>((i * 37 + 11) & 0x7F);
    if ((p.bytes[i * 2 + 1] & 15) == ((p.bytes[i * 2 + 1] >> 4) & 7)) p.bytes[i * 2 + 1] ^= 0x08;
  }
  return p;
}

std::size_t RenderBytes(ScreenWriter& w, const DisplayView& view) {
  Frame f;
  ComposeText(view, true, 80, 25, f);
  std::string out;
  w.Render(f, out);
  return out.size();
}

void TypeOneCharacter(benchmark::State& state, ColorMode mode) {
  ScreenWriter w({mode, true, true});
  Page page = EditorPage();
  DisplayView view = page.View();
  view.cursorCol = 0;
  view.cursorRow = 5;
  RenderBytes(w, view);
  page.bytes[(5 * 80) * 2] = 'x';
  page.bytes[(5 * 80) * 2 + 1] = 0x1F;
  view.cursorCol = 1;
  RenderBytes(w, view);  // the first character also sets the colours
  std::size_t bytes = 0;
  int col = 1;
  for (auto _ : state) {
    page.bytes[(5 * 80 + col) * 2] = static_cast<Byte>('a' + col % 26);
    page.bytes[(5 * 80 + col) * 2 + 1] = 0x1F;
    view.cursorCol = col + 1;
    bytes = std::max(bytes, RenderBytes(w, view));
    if (++col == 78) {
      col = 1;
      for (int c = 0; c < 80; ++c) page.bytes[(5 * 80 + c) * 2] = ' ';
      view.cursorCol = 1;
      RenderBytes(w, view);
    }
  }
  state.counters["bytes_max"] = static_cast<double>(bytes);
}
// Indexed colours are what the host sends with the palette loaded (and on 16-colour terminals).
BENCHMARK_CAPTURE(TypeOneCharacter, truecolor, ColorMode::TrueColor);
BENCHMARK_CAPTURE(TypeOneCharacter, indexed, ColorMode::Ansi16);

void FullRepaint(benchmark::State& state, ColorMode mode) {
  ScreenWriter w({mode, true, true});
  Page page = ColourfulPage();
  std::size_t bytes = 0;
  for (auto _ : state) {
    w.Invalidate();
    bytes = RenderBytes(w, page.View());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(FullRepaint, truecolor, ColorMode::TrueColor);
BENCHMARK_CAPTURE(FullRepaint, indexed, ColorMode::Ansi16);

void UnchangedScreen(benchmark::State& state) {
  ScreenWriter w;
  Page page = ColourfulPage();
  RenderBytes(w, page.View());
  std::size_t bytes = 0;
  for (auto _ : state) bytes += RenderBytes(w, page.View());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(UnchangedScreen);

// The arena with a figure's ring at x: what a match shows.
std::vector<Byte> ArenaFramebuffer(int figureX = 200) {
  std::vector<Byte> fb(GraphWidth * GraphHeight, 0);
  for (int y = 20; y < 460; ++y)
    for (int x = 20; x < 620; ++x) fb[y * GraphWidth + x] = 1;
  for (int a = 0; a < 720; ++a) {
    int x = figureX + static_cast<int>(std::lround(10 * std::cos(a * M_PI / 360)));
    int y = 300 + static_cast<int>(std::lround(10 * std::sin(a * M_PI / 360)));
    fb[y * GraphWidth + x] = 10;
  }
  return fb;
}

// One frame of cell graphics at 120x40: composing it, the bytes of the whole
// frame, and the bytes when the figure has moved 5 pixels.
void BlockFrame(benchmark::State& state, BlockGlyphs glyphs) {
  std::vector<Byte> fb = ArenaFramebuffer(), moved = ArenaFramebuffer(205);
  DisplayView view;
  view.graphics = true;
  view.framebuffer = fb.data();
  Frame f;
  for (auto _ : state) {
    ComposeBlocks(view, glyphs, 120, 40, f);
    benchmark::DoNotOptimize(f.cells.data());
  }
  ScreenWriter w({ColorMode::Palette, true, true});
  std::string whole, step;
  w.Render(f, whole);
  view.framebuffer = moved.data();
  ComposeBlocks(view, glyphs, 120, 40, f);
  w.Render(f, step);
  state.counters["bytes"] = static_cast<double>(whole.size());
  state.counters["moved_bytes"] = static_cast<double>(step.size());
}
BENCHMARK_CAPTURE(BlockFrame, halfblocks, BlockGlyphs::HalfBlocks);
BENCHMARK_CAPTURE(BlockFrame, quadrants, BlockGlyphs::Quadrants);
BENCHMARK_CAPTURE(BlockFrame, sextants, BlockGlyphs::Sextants);

// The figure's ring moving 5 pixels and back, on a screen whose rows carry
// their versions as the machine's do: what a step costs where only the
// changed cells are composed again, or only the changed part is sent.
struct SteppingArena {
  std::vector<Byte> fb = ArenaFramebuffer();
  std::array<std::uint64_t, GraphHeight> rows{};
  std::uint64_t version = 1;
  bool moved = false;
  DisplayView View() const {
    DisplayView v;
    v.graphics = true;
    v.framebuffer = fb.data();
    v.version = version;
    v.rowVersions = rows.data();
    return v;
  }
  void Step() {
    moved = !moved;
    fb = ArenaFramebuffer(moved ? 205 : 200);
    ++version;
    for (int y = 285; y <= 315; ++y) rows[static_cast<std::size_t>(y)] = version;
  }
};

void BlockStep(benchmark::State& state, BlockGlyphs glyphs) {
  SteppingArena arena;
  BlockPicture picture;
  picture.Compose(arena.View(), glyphs, 120, 40);
  for (auto _ : state) {
    state.PauseTiming();
    arena.Step();
    state.ResumeTiming();
    benchmark::DoNotOptimize(picture.Compose(arena.View(), glyphs, 120, 40).cells.data());
  }
}
BENCHMARK_CAPTURE(BlockStep, halfblocks, BlockGlyphs::HalfBlocks);
BENCHMARK_CAPTURE(BlockStep, sextants, BlockGlyphs::Sextants);

// The same step as sixel images on 120x40 cells of 9x18 pixels, and as a
// kitty image on a terminal that edits it: the bytes of a step.
void ImageStep(benchmark::State& state, bool kitty) {
  SteppingArena arena;
  SixelPicture sixel;
  KittyPicture image;
  const ImageRect cells = KittyPlacement(120, 40, 9, 18);
  std::string out;
  auto update = [&] {
    out.clear();
    if (kitty) {
      image.Update(arena.View(), cells, true, out);
    } else {
      sixel.Update(arena.View(), 120, 40, 9, 18, true, out);
    }
  };
  update();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arena.Step();
    state.ResumeTiming();
    update();
    bytes = out.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(ImageStep, sixel, false);
BENCHMARK_CAPTURE(ImageStep, kitty, true);

// The arena as one image: a 640x480 sixel image, or a kitty graphics image
// (a 16-colour PNG, base64, the command) over 120x40 cells of 9x18 pixels.
using EncodeImage = void (*)(const DisplayView&, std::string&);
void ImageFrame(benchmark::State& state, EncodeImage encode) {
  std::vector<Byte> fb = ArenaFramebuffer();
  DisplayView view;
  view.graphics = true;
  view.framebuffer = fb.data();
  std::string out;
  for (auto _ : state) {
    out.clear();
    encode(view, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK_CAPTURE(ImageFrame, sixel, +[](const DisplayView& v, std::string& out) { EncodeSixel(v, 640, 480, out); });
BENCHMARK_CAPTURE(ImageFrame, kitty, +[](const DisplayView& v, std::string& out) {
  EncodeKittyImage(v, KittyPlacement(120, 40, 9, 18), out);
});

void DecodeInput(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 100; ++i) input += "hello\x1b[21~\x1b[<32;10;5M\x1bOP\xe2\x96\x92\x1b[1;5A";
  std::vector<InputEvent> out;
  for (auto _ : state) {
    InputDecoder d;
    out.clear();
    d.Feed(input, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(DecodeInput);

// ---- gyfedit under a pseudo-terminal ----------------------------------------------

std::filesystem::path Gyfedit() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gyfedit";
}

class EditorRun {
 public:
  EditorRun() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("PCHOST", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("PCHOST_AUDIO", "off", 1);
      std::string exe = Gyfedit().string();
      execl(exe.c_str(), "gyfedit", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ReadFor(700);  // the about box
    Send("\r");
    ReadFor(300);
    Send("q");     // the first key after the about box is read and dropped
    ReadFor(100);
  }
  ~EditorRun() {
    kill(pid_, SIGTERM);
    ReadFor(100);
    waitpid(pid_, nullptr, 0);
    close(master_);
  }
  void Send(const std::string& s) { (void)!write(master_, s.data(), s.size()); }
  std::string ReadFor(int ms) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[65536];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
  // Time from writing `key` to the arrival of output holding `expect`.
  double Latency(const std::string& key, char expect) {
    auto start = std::chrono::steady_clock::now();
    Send(key);
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return 1.0;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0 && std::memchr(buf, expect, static_cast<std::size_t>(n)) != nullptr) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
  }
  double CpuSeconds() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(f, line);
    std::istringstream in(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  double ResidentMegabytes() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line)) {
      if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

void KeyToScreenLatency(benchmark::State& state) {
  if (!std::filesystem::exists(Gyfedit())) {
    state.SkipWithError("gyfedit is not built");
    return;
  }
  EditorRun run;
  std::vector<double> samples;
  int col = 0;
  for (auto _ : state) {
    char c = static_cast<char>('A' + col % 26);
    double t = run.Latency(std::string(1, c), c);
    state.SetIterationTime(t);
    samples.push_back(t);
    if (++col == 60) {  // back to the start of the row before the line wraps
      col = 0;
      run.Send("\r");
    }
    run.ReadFor(25);  // a typist's pace: beyond one frame
  }
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2] * 1000;
  state.counters["max_ms"] = samples.back() * 1000;
}
BENCHMARK(KeyToScreenLatency)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void WaitingForAKey(benchmark::State& state) {
  if (!std::filesystem::exists(Gyfedit())) {
    state.SkipWithError("gyfedit is not built");
    return;
  }
  EditorRun run;
  double cpu = 0, wall = 0, rss = 0;
  for (auto _ : state) {
    double before = run.CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    run.ReadFor(3000);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = run.CpuSeconds() - before;
    rss = run.ResidentMegabytes();
  }
  state.counters["cpu_percent"] = 100 * cpu / wall;
  state.counters["rss_mb"] = rss;
}
BENCHMARK(WaitingForAKey)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
