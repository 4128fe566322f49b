// dosrun's peak memory and time against the length of its script: gyfedit
// typing a key every 50 ms of program time (a key, then a wait), for 100
// keys (5 seconds) and for 720,000 (ten hours), the script read from a file
// (--script FILE) and from a pipe (--script -), and the 720,000 as one
// text line (a key every 50 ms too), and a record of the same ten hours
// replayed (--replay, a frame a key as a run writes it). BENCH_BEFORE_BIN
// names the
// bin folder of another build: its dosrun then runs each case too, in
// turns with this build's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/session/record.h"

namespace {

namespace fs = std::filesystem;

fs::path BinDir(bool before) {
  if (before) return std::getenv("BENCH_BEFORE_BIN");
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// A folder of the benchmark's own, gone at the end.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("bench-dosrun-" + std::to_string(getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() {
    std::error_code e;
    fs::remove_all(dir, e);
  }
};

// Written out a line at a time: the child's peak memory counts what the
// benchmark held when it forked.
// Or as one text command: `text "ABC..."`, all the keys on one line.
std::uintmax_t WriteScript(const fs::path& file, int keys, bool oneLine) {
  std::ofstream out(file, std::ios::binary);
  out << "# gyfedit typing\n";
  if (oneLine) out << "pace 50\ntext \"";
  for (int i = 0; i < keys; ++i) {
    if (!oneLine) out << "key ";
    out << static_cast<char>('A' + i % 26);
    if (!oneLine) out << "\nwait 30\n";
  }
  if (oneLine) out << "\"\n";
  out.close();
  return fs::file_size(file);
}

// A record of gyfedit typed into for `keys` keys, one every 50 ms, each in
// a frame of its own as a run's record has it.
std::uintmax_t WriteRecord(const fs::path& file, int keys) {
  using namespace pc::session;
  RecordEncoder encoder(RecordHeader{"gyfedit", std::string(ProgramsVersion()), {}, false, false});
  std::ofstream out(file, std::ios::binary);
  out << encoder.Take();
  for (int i = 0; i < keys; ++i) {
    encoder.Add(RecordEvent::In((i + 1) * 50 * pc::NanosPerMilli,
                                pc::common::MachineInput::Typed(static_cast<std::uint8_t>('A' + i % 26))));
    out << encoder.Take();
  }
  out.close();
  return fs::file_size(file);
}

void BM_DosrunScript(benchmark::State& state, int keys, bool pipe, bool oneLine, bool replay, bool before) {
  if (before && std::getenv("BENCH_BEFORE_BIN") == nullptr) {
    state.SkipWithError("BENCH_BEFORE_BIN is not set");
    return;
  }
  const fs::path dosrun = BinDir(before) / "dosrun";
  if (!fs::exists(dosrun)) {
    state.SkipWithError("dosrun is not built");
    return;
  }
  Scratch scratch;
  const fs::path file = scratch.dir / (replay ? "typing.rec" : "script.txt");
  const std::uintmax_t size = replay ? WriteRecord(file, keys) : WriteScript(file, keys, oneLine);
  long peakKb = 0;
  double seconds = 0;
  for (auto _ : state) {
    int fds[2] = {-1, -1};
    if (pipe && ::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_RDWR);
      dup2(pipe ? fds[0] : devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      if (pipe) {
        close(fds[0]);
        close(fds[1]);
      }
      if (chdir(scratch.dir.c_str()) != 0) _exit(126);
      const std::string source = pipe ? "-" : file.string();
      if (replay) {
        execl(dosrun.c_str(), "dosrun", "-q", "--replay", source.c_str(), static_cast<char*>(nullptr));
      } else {
        execl(dosrun.c_str(), "dosrun", "-q", "gyfedit", "-s", source.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    std::thread writer;
    if (pipe) {
      close(fds[0]);
      writer = std::thread([&] {
        std::ifstream in(file, std::ios::binary);
        char buf[16384];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
          for (std::streamsize done = 0; done < in.gcount();) {
            ssize_t n = write(fds[1], buf + done, static_cast<std::size_t>(in.gcount() - done));
            if (n <= 0) break;
            done += n;
          }
        }
        close(fds[1]);
      });
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (writer.joinable()) writer.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("dosrun failed");
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024;
  state.counters["seconds"] = seconds;
  state.counters["script_MB"] = static_cast<double>(size) / 1e6;  // or the record's
}

void Register() {
  const bool both = std::getenv("BENCH_BEFORE_BIN") != nullptr;
  struct Case {
    int keys;
    bool pipe, oneLine, replay;
  };
  for (Case c : {Case{100, false, false, false}, Case{100, true, false, false}, Case{720000, false, false, false},
                 Case{720000, true, false, false}, Case{720000, false, true, false}, Case{100, false, false, true},
                 Case{720000, false, false, true}}) {
    for (int b = 0; b < (both ? 2 : 1); ++b) {
      const bool before = b == 1;
      std::string name = "BM_DosrunScript/" + std::to_string(c.keys) + "_keys/" +
                         (c.replay ? "replay" : c.oneLine ? "one_text_line" : c.pipe ? "pipe" : "file") + (before ? "/before" : "/now");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [=](benchmark::State& s) { BM_DosrunScript(s, c.keys, c.pipe, c.oneLine, c.replay, before); })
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
