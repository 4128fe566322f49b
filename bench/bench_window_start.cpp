// Start-up of the window host as a user meets it, on a private Xvfb, beside
// DOSBox (Debian's dosbox, where it is installed) and a minimal SDL2
// program that shows one frame in a window of the same size
// (minimal_sdl_window.cpp), in the same rounds: from exec to the window
// mapped, from exec to the first frame (the first change of the window's
// pixels after which they are not all one colour), and the process's peak
// memory. An X client of the benchmark's own watches the server: the
// windows created and mapped on it, and their damage (the X DAMAGE
// extension), so nothing is asked of the programs.
//
// BENCH_BEFORE_BIN names the bin folders of other builds (ones before a
// change), colon-separated: their gyfedits take their turns in the same
// rounds (before, or before1, before2, ...).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

fs::path ThisBin() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The bin folders of other builds, BENCH_BEFORE_BIN's, colon-separated.
std::vector<fs::path> BeforeBins() {
  std::vector<fs::path> bins;
  const char* list = std::getenv("BENCH_BEFORE_BIN");
  for (std::string_view rest = list != nullptr ? list : ""; !rest.empty();) {
    const std::size_t colon = rest.find(':');
    if (colon != 0) bins.emplace_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return bins;
}

constexpr const char* Dosbox = "/usr/bin/dosbox";

// Xvfb on a free display, 1920x1200 as the window tests have it, for as
// long as the object lives.
class PrivateX {
 public:
  PrivateX() { pid_ = pc::test::StartXvfb({"-noreset"}, display_); }
  ~PrivateX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateX(const PrivateX&) = delete;
  PrivateX& operator=(const PrivateX&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE, on top of the benchmark's own
};

struct Start {
  double mappedMs = -1, firstFrameMs = -1;  // -1: never
  double peakMb = 0;
};

// The benchmark's connection to the server, watching every window made on it.
class Watcher {
 public:
  explicit Watcher(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    int error = 0;
    if (!XDamageQueryExtension(x_, &damageEvent_, &error)) {
      XCloseDisplay(x_);
      x_ = nullptr;
      return;
    }
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }
  ~Watcher() {
    if (x_ != nullptr) XCloseDisplay(x_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  bool Ok() const { return x_ != nullptr; }
  // As root, the programs run as `nobody`, as a user runs them (Xlib, for
  // one, keeps no cache of its compose table for root), in `dir` made
  // theirs.
  void RunAsUser(const fs::path& dir) {
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return;
    user_ = std::make_unique<User>(User{nobody->pw_uid, nobody->pw_gid});
    if (chown(dir.c_str(), user_->uid, user_->gid) != 0) user_.reset();
  }

  // Runs `p` until its first frame (or 10 s), then 300 ms on, and ends it.
  Start Run(const Program& p, const fs::path& dir) {
    std::vector<char*> argv;
    for (const std::string& a : p.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = p.env;
    env.push_back(std::string("DISPLAY=") + DisplayString(x_));
    // What they keep between starts (DOSBox's settings, the window's cache
    // of the compose table) is written at the first start, the warm-up's.
    env.push_back("HOME=" + dir.string());
    env.push_back("XDG_CACHE_HOME=" + dir.string() + "/cache");
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);  // the first of a name wins
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = dir.string();

    Start start;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (user_ != nullptr && (setgroups(0, nullptr) != 0 || setgid(user_->gid) != 0 || setuid(user_->uid) != 0)) {
        _exit(125);
      }
      if (chdir(cwd.c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    const auto giveUp = t0 + std::chrono::seconds(10);
    while (start.firstFrameMs < 0 && Clock::now() < giveUp) {
      if (!XPending(x_)) {
        pollfd fd{ConnectionNumber(x_), POLLIN, 0};
        poll(&fd, 1, 100);
        continue;
      }
      XEvent e;
      XNextEvent(x_, &e);
      if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(x_)) {
        windows_[e.xcreatewindow.window] = XDamageCreate(x_, e.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (e.type == MapNotify && windows_.count(e.xmap.window) != 0) {
        if (start.mappedMs < 0) start.mappedMs = since();
        if (Shows(e.xmap.window)) start.firstFrameMs = since();
      } else if (e.type == damageEvent_ + XDamageNotify) {
        const double at = since();
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        XDamageSubtract(x_, d.damage, 0, 0);
        if (Shows(d.drawable)) start.firstFrameMs = at;
      } else if (e.type == DestroyNotify) {
        windows_.erase(e.xdestroywindow.window);
      }
    }
    SleepMs(300);
    kill(pid, SIGTERM);
    rusage usage{};
    for (int i = 0;; ++i) {
      if (wait4(pid, nullptr, WNOHANG, &usage) == pid) break;
      if (i == 200) {
        kill(pid, SIGKILL);
        wait4(pid, nullptr, 0, &usage);
        break;
      }
      SleepMs(10);
    }
    start.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The windows' ends, so that the next run starts on an empty screen.
    XSync(x_, False);
    while (XPending(x_)) {
      XEvent e;
      XNextEvent(x_, &e);
      if (e.type == DestroyNotify) windows_.erase(e.xdestroywindow.window);
    }
    windows_.clear();
    return start;
  }

 private:
  // Whether a viewable window's pixels are not all one colour, by sixteen
  // rows across it (enough for any of the programs' first frames; a look at
  // a whole 1440x1080 window would hold the next event back by
  // milliseconds).
  bool Shows(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable || a.width < 2 || a.height < 2) return false;
    bool known = false, differs = false;
    unsigned long first = 0;
    for (int i = 0; i < 16 && !differs; ++i) {
      XImage* row = XGetImage(x_, w, 0, (2 * i + 1) * a.height / 32, static_cast<unsigned>(a.width), 1, AllPlanes,
                              ZPixmap);
      if (row == nullptr) return false;
      if (!known) {
        first = XGetPixel(row, 0, 0);
        known = true;
      }
      for (int x = 0; x < a.width && !differs; x += 2) differs = XGetPixel(row, x, 0) != first;
      XDestroyImage(row);
    }
    return differs;
  }

  struct User {
    uid_t uid;
    gid_t gid;
  };
  std::unique_ptr<User> user_;
  Display* x_ = nullptr;
  int damageEvent_ = 0;
  std::map<Window, Damage> windows_;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Program Gyfedit(const fs::path& bin, const std::string& label) {
  return {label, {(bin / "gyfedit").string()}, {"PCHOST=window"}};
}

// gyfedit's first frame (its about box, the sound device looked for in the
// background as users have it) beside DOSBox's (its prompt) and the
// minimal program's, each started as a new process in turn, the order
// changing from round to round; one round first that is not counted (the
// files in the page cache, DOSBox's settings file written). range(0) 0: as
// an ordinary user (as `nobody` when the benchmark runs as root); 1: as
// root, where the benchmark runs as root (Xlib keeps no compose cache for
// root, and SDL's libraries take other paths).
void BM_WindowStartBesideDosbox(benchmark::State& state) {
  const bool asRoot = state.range(0) != 0;
  if (asRoot && geteuid() != 0) {
    state.SkipWithError("the start as root is measured where the benchmark runs as root");
    return;
  }
  for (const char* built : {"gyfedit", "minimal_sdl_window"}) {
    if (!fs::exists(ThisBin() / built)) {
      state.SkipWithError((std::string(built) + " is not built").c_str());
      return;
    }
  }
  PrivateX server;
  if (server.Display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  Watcher watcher(server.Display());
  if (!watcher.Ok()) {
    state.SkipWithError("no X DAMAGE extension on Xvfb");
    return;
  }
  std::vector<Program> programs = {
      Gyfedit(ThisBin(), "gyfedit"),
      {"minimal", {(ThisBin() / "minimal_sdl_window").string()}, {}},
  };
  const bool dosbox = fs::exists(Dosbox);
  if (dosbox) programs.push_back({"dosbox", {Dosbox}, {}});
  const std::vector<fs::path> before = BeforeBins();
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::string label = "before";
    if (before.size() > 1) label.append(1, static_cast<char>('1' + i));
    programs.push_back(Gyfedit(before[i], label));
  }
  const fs::path dir = fs::temp_directory_path() / ("bench-window-start-" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (!asRoot) watcher.RunAsUser(dir);
  for (const Program& p : programs) watcher.Run(p, dir);
  std::vector<std::vector<double>> frame(programs.size()), mapped(programs.size()), mb(programs.size());
  int round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % programs.size();
      const Start s = watcher.Run(programs[i], dir);
      if (s.firstFrameMs < 0) {
        fs::remove_all(dir);
        state.SkipWithError((programs[i].label + " showed no first frame").c_str());
        return;
      }
      frame[i].push_back(s.firstFrameMs);
      mapped[i].push_back(s.mappedMs);
      mb[i].push_back(s.peakMb);
    }
    ++round;
  }
  fs::remove_all(dir);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    state.counters[programs[i].label + "_frame_ms"] = Median(frame[i]);
    state.counters[programs[i].label + "_mapped_ms"] = Median(mapped[i]);
    state.counters[programs[i].label + "_peak_mb"] = Median(mb[i]);
  }
  // The goal: the first frame at most DOSBox's where it is installed, else
  // at most 1.3 times the minimal program's.
  state.counters["gyfedit_over_minimal"] = Median(frame[0]) / Median(frame[1]);
  if (dosbox) state.counters["gyfedit_over_dosbox"] = Median(frame[0]) / Median(frame[2]);
}
BENCHMARK(BM_WindowStartBesideDosbox)->Arg(0)->Arg(1)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
