// Start-up of the terminal host as a user meets it, beside vim in the same
// run: from exec of gyfedit on a pseudo-terminal to its first frame, and the
// process's peak memory; and the CPU that `dosrun --list` costs, beside a
// process that does nothing.
//
// BENCH_BEFORE_BIN names the bin folder of another build (one before a
// change): its gyfedit and dosrun then take their turns in the same rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path ThisBin() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The other build's bin folder, or "".
fs::path BeforeBin() {
  const char* dir = std::getenv("BENCH_BEFORE_BIN");
  return dir != nullptr ? fs::path(dir) : fs::path();
}

constexpr const char* Vim = "/usr/bin/vim";

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE, on top of this process's
  std::string firstFrame;        // output that shows the first frame has arrived
};

struct Start {
  double firstFrameMs = -1;  // -1: it never came
  double peakMb = 0;         // the process's largest resident set, over its life
};

// Starts `p` on an 80x25 pseudo-terminal that answers the device attribute
// queries as a terminal does (unless not `answers`), times exec to its first
// frame, lets it run on for `lingerMs` (what it does in the background after
// the first frame counts in its peak), then ends it and takes its peak
// memory.
Start StartOnPty(const Program& p, int lingerMs, bool answers = true) {
  std::vector<char*> argv;
  for (const std::string& a : p.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = p.env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);  // the first of a name wins
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const auto t0 = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Start start;
  std::string seen;
  std::size_t answeredPrimary = 0, answeredSecondary = 0;
  auto read = [&](int timeoutMs) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
    if (!answers) return true;
    for (std::size_t at; (at = seen.find("\x1b[c", answeredPrimary)) != std::string::npos;) {
      (void)!write(master, "\x1b[?62;22c", 10);
      answeredPrimary = at + 1;
    }
    for (std::size_t at; (at = seen.find("\x1b[>c", answeredSecondary)) != std::string::npos;) {
      (void)!write(master, "\x1b[>41;380;0c", 12);
      answeredSecondary = at + 1;
    }
    return true;
  };
  while (start.firstFrameMs < 0 && read(2000)) {
    if (seen.find(p.firstFrame) != std::string::npos) {
      start.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
  }
  for (auto until = Clock::now() + std::chrono::milliseconds(lingerMs); Clock::now() < until;) {
    read(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count()) + 1);
  }
  kill(pid, SIGTERM);
  rusage usage{};
  for (int i = 0; i < 100; ++i) {  // drain the terminal until the program has gone
    read(10);
    if (wait4(pid, nullptr, WNOHANG, &usage) == pid) break;
    if (i == 99) {
      kill(pid, SIGKILL);
      wait4(pid, nullptr, 0, &usage);
    }
  }
  close(master);
  start.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return start;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Program Gyfedit(const fs::path& bin, const std::string& label, bool sound) {
  return {label,
          {(bin / "gyfedit").string()},
          {"PCHOST=terminal", "TERM=xterm-256color", "COLORTERM=truecolor",
           std::string("PCHOST_AUDIO=") + (sound ? "on" : "off")},
          "ABOUT"};
}

// gyfedit's first frame (its about box) beside vim's (its intro screen),
// each started as a new process in turn, the order changing from round to
// round: vim as a user without settings of their own starts it (plain
// `vim` in an empty home: the system's vimrc, defaults.vim, the plugins
// and the viminfo file), as `vim --clean` starts it (defaults.vim alone)
// and bare (`-u NONE`: no settings at all, no syntax files); range(0) 1
// with the sound on (as users have it: the device is opened at the first
// tone, which the about box does not sound), 0 with it off.
void BM_TerminalStartBesideVim(benchmark::State& state) {
  if (!fs::exists(ThisBin() / "gyfedit")) {
    state.SkipWithError("gyfedit is not built");
    return;
  }
  if (!fs::exists(Vim)) {
    state.SkipWithError("the reference is Debian's vim: apt-get install vim");
    return;
  }
  const bool sound = state.range(0) != 0;
  const fs::path home = fs::temp_directory_path() / ("bench-terminal-start-" + std::to_string(getpid()));
  fs::create_directories(home);
  std::vector<Program> programs = {
      Gyfedit(ThisBin(), "gyfedit", sound),
      {"vim", {Vim, "--clean"}, {"TERM=xterm-256color", "COLORTERM=truecolor"}, "VIM - Vi IMproved"},
      {"vim_bare", {Vim, "-u", "NONE", "-i", "NONE", "-N"}, {"TERM=xterm-256color", "COLORTERM=truecolor"},
       "VIM - Vi IMproved"},
      {"vim_plain",
       {Vim},
       {"TERM=xterm-256color", "COLORTERM=truecolor", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string()},
       "VIM - Vi IMproved"},
  };
  if (!BeforeBin().empty()) programs.push_back(Gyfedit(BeforeBin(), "before", sound));
  std::vector<std::vector<double>> ms(programs.size()), mb(programs.size());
  int round = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const std::size_t i = (k + static_cast<std::size_t>(round)) % programs.size();
      const Start s = StartOnPty(programs[i], 300);
      if (s.firstFrameMs < 0) {
        fs::remove_all(home);
        state.SkipWithError((programs[i].label + " showed no first frame").c_str());
        return;
      }
      ms[i].push_back(s.firstFrameMs);
      mb[i].push_back(s.peakMb);
    }
    ++round;
  }
  fs::remove_all(home);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    state.counters[programs[i].label + "_ms"] = Median(ms[i]);
    state.counters[programs[i].label + "_peak_mb"] = Median(mb[i]);
  }
  // The goals: at most 1.6 times vim's first frame, at most 12 MB.
  state.counters["gyfedit_over_vim"] = Median(ms[0]) / Median(ms[1]);
  state.counters["gyfedit_over_vim_bare"] = Median(ms[0]) / Median(ms[2]);
  state.counters["gyfedit_over_vim_plain"] = Median(ms[0]) / Median(ms[3]);
}
BENCHMARK(BM_TerminalStartBesideVim)->Arg(1)->Arg(0)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same start on a terminal that answers none of the queries: the host
// waits 50 ms for the device attributes, then goes on as on a plain one.
void BM_TerminalStartNoAnswers(benchmark::State& state) {
  if (!fs::exists(ThisBin() / "gyfedit")) {
    state.SkipWithError("gyfedit is not built");
    return;
  }
  const Program p = Gyfedit(ThisBin(), "gyfedit", false);
  std::vector<double> ms;
  for (auto _ : state) ms.push_back(StartOnPty(p, 0, false).firstFrameMs);
  state.counters["first_frame_ms"] = Median(ms);
}
BENCHMARK(BM_TerminalStartNoAnswers)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU (user and system, the kernel's count for the process) of one run of
// `argv` with its output thrown away.
double CpuMs(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// `dosrun --list` beside /bin/true (the cost of starting any process), in
// turns.
void BM_DosrunListCpu(benchmark::State& state) {
  std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
      {"dosrun", {(ThisBin() / "dosrun").string(), "--list"}},
      {"true", {"/bin/true"}},
  };
  if (!BeforeBin().empty()) commands.push_back({"before", {(BeforeBin() / "dosrun").string(), "--list"}});
  std::vector<std::vector<double>> cpu(commands.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const double ms = CpuMs(commands[i].second);
      if (ms < 0) {
        state.SkipWithError((commands[i].first + " failed").c_str());
        return;
      }
      cpu[i].push_back(ms);
    }
  }
  for (std::size_t i = 0; i < commands.size(); ++i) state.counters[commands[i].first + "_cpu_ms"] = Median(cpu[i]);
}
BENCHMARK(BM_DosrunListCpu)->Iterations(51)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
