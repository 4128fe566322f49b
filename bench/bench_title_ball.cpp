// drox's title ball, the same ball on the window host (under a private Xvfb)
// and on the terminal host (a pseudo-terminal of 120x40 cells of 9x18
// pixels) in each of its kinds of graphics, side by side in one run: the
// CPU each host's process takes while the ball bounces (the scheduler's own
// count, all threads) and the bytes a second the terminal is sent.
//
// Each run starts drox at no waiting (PCHOST_SPEED=max), so the title's
// 405-second sweep passes at once, then gives it the speed key's way back to
// 1x (Shift+F12) and measures what follows. BENCH_BEFORE_BIN names the bin
// folder of another build (the one before a change): its drox then runs
// each case too, in turns with this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int Cols = 120, Rows = 40, CellWidth = 9, CellHeight = 18;

int MeasureSeconds() {
  const char* s = std::getenv("BENCH_BALL_SECONDS");
  return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 10;
}

std::filesystem::path BinDir(bool before) {
  if (before) return std::getenv("BENCH_BEFORE_BIN");
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// CPU seconds a process's threads have run, to the nanosecond.
double CpuOf(pid_t pid) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (in >> ran) seconds += static_cast<double>(ran) / 1e9;
  }
  return seconds;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// ---- The terminal host -------------------------------------------------------------

enum class Kind { HalfBlocks, Quadrants, Sextants, Sixel, Kitty };

// drox on a pseudo-terminal that answers the host's questions as a terminal
// of `kind` would: the device attributes (with sixel for Sixel), the cell
// size, the kitty graphics query (for Kitty).
class TerminalBall {
 public:
  TerminalBall(Kind kind, const std::filesystem::path& drox) : kind_(kind) {
    winsize ws{};
    ws.ws_row = Rows;
    ws.ws_col = Cols;
    ws.ws_xpixel = Cols * CellWidth;
    ws.ws_ypixel = Rows * CellHeight;
    const char* graphics = kind == Kind::HalfBlocks ? "halfblocks"
                           : kind == Kind::Quadrants ? "quadrants"
                           : kind == Kind::Sextants  ? "sextants"
                                                     : "";
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("PCHOST", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("PCHOST_AUDIO", "off", 1);
      setenv("PCHOST_SPEED", "max", 1);
      setenv("PCHOST_GRAPHICS", graphics, 1);
      execl(drox.c_str(), "drox", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~TerminalBall() {
    Stop(pid_);
    close(master_);
  }
  // Reads for `d`; the bytes read.
  std::size_t ReadFor(Clock::duration d) {
    std::size_t bytes = 0;
    auto until = Clock::now() + d;
    while (Clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buf[65536];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      bytes += static_cast<std::size_t>(n);
      Answer(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    return bytes;
  }
  void Send(std::string_view s) { (void)!write(master_, s.data(), s.size()); }
  pid_t pid() const { return pid_; }

 private:
  void Answer(std::string_view chunk) {
    seen_.append(chunk);
    if (seen_.size() > 65536) seen_.erase(0, seen_.size() - 65536);
    if (seen_.find("\x1b[16t") != std::string::npos) {
      Send("\x1b[6;" + std::to_string(CellHeight) + ";" + std::to_string(CellWidth) + "t");
      seen_.erase(0, seen_.find("\x1b[16t") + 5);
    }
    // A kitty terminal answers the graphics commands that ask for it (no
    // q=2): the query and the check that it edits images.
    for (std::size_t at = seen_.find("\x1b_G"); kind_ == Kind::Kitty && at != std::string::npos;
         at = seen_.find("\x1b_G")) {
      std::size_t end = seen_.find("\x1b\\", at);
      if (end == std::string::npos) break;
      const std::string keys = seen_.substr(at + 3, seen_.find(';', at) - at - 3);
      seen_.erase(0, end + 2);
      std::size_t id = keys.find("i=");
      if (keys.find("q=2") != std::string::npos || id == std::string::npos) continue;
      Send("\x1b_Gi=" + keys.substr(id + 2, keys.find(',', id) - id - 2) + ";OK\x1b\\");
    }
    if (seen_.find("\x1b[c") != std::string::npos) {
      Send(kind_ == Kind::Sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
      seen_.clear();
    }
  }
  Kind kind_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

void BM_TitleBallTerminal(benchmark::State& state, Kind kind, bool before) {
  if (before && std::getenv("BENCH_BEFORE_BIN") == nullptr) {
    state.SkipWithError("BENCH_BEFORE_BIN is not set");
    return;
  }
  const std::filesystem::path drox = BinDir(before) / "drox";
  if (!std::filesystem::exists(drox)) {
    state.SkipWithError("drox is not built");
    return;
  }
  const int seconds = MeasureSeconds();
  double cpu = 0, bytes = 0;
  for (auto _ : state) {
    TerminalBall run(kind, drox);
    run.ReadFor(1500ms);         // the sweep, at no waiting, and the ball
    run.Send("\x1b[24;2~");      // Shift+F12: back to 1x
    run.ReadFor(1000ms);
    const double before0 = CpuOf(run.pid());
    const auto start = Clock::now();
    bytes = static_cast<double>(run.ReadFor(std::chrono::seconds(seconds)));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = 100 * (CpuOf(run.pid()) - before0) / wall;
    bytes /= wall;
  }
  state.counters["cpu_percent"] = cpu;
  state.counters["KB_per_s"] = bytes / 1000;
}

// ---- The window host -----------------------------------------------------------------

class XServer {
 public:
  XServer() { pid_ = pc::test::StartXvfb({}, display_); }
  ~XServer() { Stop(pid_); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::string Xdotool(const std::string& display, const std::string& args) {
  std::string cmd = "DISPLAY=" + display + " xdotool " + args + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  return out;
}

void BM_TitleBallWindow(benchmark::State& state, bool before) {
  if (before && std::getenv("BENCH_BEFORE_BIN") == nullptr) {
    state.SkipWithError("BENCH_BEFORE_BIN is not set");
    return;
  }
  const std::filesystem::path drox = BinDir(before) / "drox";
  if (!std::filesystem::exists(drox) || std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
    state.SkipWithError("drox, Xvfb or xdotool is missing");
    return;
  }
  const int seconds = MeasureSeconds();
  double cpu = 0;
  for (auto _ : state) {
    XServer x;
    if (x.Display().empty()) {
      state.SkipWithError("Xvfb did not start");
      return;
    }
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 1);
      dup2(devnull, 2);
      setenv("DISPLAY", x.Display().c_str(), 1);
      setenv("PCHOST", "window", 1);
      setenv("PCHOST_SPEED", "max", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(drox.c_str(), "drox", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
      std::string out = Xdotool(x.Display(), "search --onlyvisible --pid " + std::to_string(pid));
      window = out.substr(0, out.find('\n'));
      if (window.empty()) std::this_thread::sleep_for(50ms);
    }
    if (window.empty()) {
      Stop(pid);
      state.SkipWithError("no window appeared");
      return;
    }
    std::this_thread::sleep_for(1500ms);
    Xdotool(x.Display(), "key --window " + window + " shift+F12");
    std::this_thread::sleep_for(1000ms);
    const double before0 = CpuOf(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = 100 * (CpuOf(pid) - before0) / wall;
    Stop(pid);
  }
  state.counters["cpu_percent"] = cpu;
}

void Register() {
  const bool both = std::getenv("BENCH_BEFORE_BIN") != nullptr;
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"halfblocks", Kind::HalfBlocks}, {"quadrants", Kind::Quadrants}, {"sextants", Kind::Sextants},
               {"sixel", Kind::Sixel},           {"kitty", Kind::Kitty}};
  for (int b = 0; b < (both ? 2 : 1); ++b) {
    const bool before = b == 1;
    const std::string suffix = before ? "/before" : "/now";
    benchmark::RegisterBenchmark(("BM_TitleBallWindow" + suffix).c_str(),
                                 [before](benchmark::State& s) { BM_TitleBallWindow(s, before); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const auto& k : kinds) {
    for (int b = 0; b < (both ? 2 : 1); ++b) {
      const bool before = b == 1;
      const std::string name = std::string("BM_TitleBallTerminal/") + k.name + (before ? "/before" : "/now");
      const Kind kind = k.kind;
      benchmark::RegisterBenchmark(name.c_str(), [kind, before](benchmark::State& s) { BM_TitleBallTerminal(s, kind, before); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
