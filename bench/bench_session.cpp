// A match between two real terminal hosts (gyfedit under pseudo-terminals),
// directly on loopback and through a relay that gives the link a round
// trip: the delay the match chose beside the round trip, the bytes a second
// between the machines, and what a waiting networked host costs beside a
// local one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/session/match_harness.h"
#include "tests/support/scratch_dir.h"

namespace {

using pc::session::testing::DrainBoth;
using pc::session::testing::Offer;
using pc::session::testing::PtyProgram;
using pc::session::testing::ReportedMs;
using pc::session::testing::Relay;

const std::string Editor = PC_BIN_DIR "/gyfedit";

// CPU seconds a process's threads have run, to the nanosecond (the
// scheduler's own count; /proc's ticks are a hundredth of a second).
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

double BytesSent(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(R"((\d+) bytes sent)"))) return -1;
  return std::stod(m[1]);
}

// Two editors (range 1: 0) or two games (1) in a match over a link of
// `roundTripMs` (range 0; 0: loopback as it is), both players pressing a
// key now and then for `seconds`. The editor rests between keys; the game
// in play never does.
void BM_Match(benchmark::State& state) {
  const int roundTrip = static_cast<int>(state.range(0));
  const bool game = state.range(1) != 0;
  const std::string program = game ? PC_BIN_DIR "/drox" : Editor;
  const int seconds = 6;
  for (auto _ : state) {
    pc::session::testing::MatchDirs dirs("pcbench");
    const std::string &one = dirs.one, &two = dirs.two;
    pc::session::testing::Offered a = Offer(program, {}, one);
    std::unique_ptr<Relay> relay;
    std::string port = a.port;
    if (roundTrip > 0) {
      relay = std::make_unique<Relay>(a.port, Relay::Link{roundTrip / 2, 0, 0, 0});
      port = relay->Port();
    }
    auto b = pc::session::testing::Join(program, {}, two, port, a.code);
    a.program->Drain(game ? 1500 : 500);
    b->Drain(10);
    b->Send(game ? " " : "\r");
    for (int i = 0; i < seconds * 4; ++i) {
      if (game) {
        a.program->Send(std::string(1, "sxcz"[i % 4]));
        b->Send(std::string(1, "5231"[i % 4]));
      } else {
        (i % 2 == 0 ? *a.program : *b).Send("x");
      }
      DrainBoth(*a.program, *b, 250);
    }
    a.program->Signal(SIGTERM);
    a.program->Wait();
    b->Signal(SIGTERM);
    b->Wait();
    std::string err = a.program->ErrorOutput();
    state.counters["round_trip_ms"] = ReportedMs(err, "round trip");
    state.counters["delay_ms"] = ReportedMs(err, "delay");
    state.counters["longest_wait_ms"] = ReportedMs(err, "longest wait for the other machine");
    state.counters["bytes_per_second"] = BytesSent(err) / (seconds + 0.5);
  }
}
BENCHMARK(BM_Match)
    ->ArgsProduct({{0, 20, 50, 100}, {0, 1}})
    ->ArgNames({"round_trip", "game"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// When a key shows, on the typist's own screen and on the friend's, in two
// editors over a link of `roundTripMs` (range 0): keys typed 300 ms apart
// (a typist at work) and keys after three seconds of nothing (the match at
// rest), each from the moment it was sent to the typist's terminal. The
// screens are read in turns of a millisecond or two.
void BM_KeyToScreen(benchmark::State& state) {
  const int roundTrip = static_cast<int>(state.range(0));
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    pc::session::testing::MatchDirs dirs("pcbench");
    const std::string &one = dirs.one, &two = dirs.two;
    pc::session::testing::Offered a = Offer(Editor, {}, one);
    Relay relay(a.port, Relay::Link{roundTrip / 2, 0, 0, 0});
    auto b = pc::session::testing::Join(Editor, {}, two, relay.Port(), a.code);
    PtyProgram& typist = *a.program;
    DrainBoth(typist, *b, 1500);
    b->Send("\r");
    DrainBoth(typist, *b, 1000);
    std::vector<double> own, friendly, ownRested, friendRested;
    std::string typed;
    for (int i = 0; i < 24; ++i) {
      const bool rested = i % 6 == 0;
      DrainBoth(typist, *b, rested ? 3000 : 300);
      typed += static_cast<char>('a' + i % 26);
      auto sent = Clock::now();
      typist.Send(typed.substr(typed.size() - 1));
      double seenHere = -1, seenThere = -1;
      while ((seenHere < 0 || seenThere < 0) && Clock::now() - sent < std::chrono::seconds(5)) {
        typist.Drain(2);
        b->Drain(2);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (seenHere < 0 && typist.Rows()[0] == typed) seenHere = ms;
        if (seenThere < 0 && b->Rows()[0] == typed) seenThere = ms;
      }
      (rested ? ownRested : own).push_back(seenHere);
      (rested ? friendRested : friendly).push_back(seenThere);
    }
    typist.Signal(SIGTERM);
    typist.Wait();
    b->Signal(SIGTERM);
    b->Wait();
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    state.counters["delay_ms"] = ReportedMs(typist.ErrorOutput(), "delay");
    state.counters["own_screen_ms"] = median(own);
    state.counters["friend_screen_ms"] = median(friendly);
    state.counters["own_after_rest_ms"] = median(ownRested);
    state.counters["friend_after_rest_ms"] = median(friendRested);
  }
}
BENCHMARK(BM_KeyToScreen)->Arg(20)->Arg(50)->Arg(100)->ArgName("round_trip")->Iterations(1)->Unit(benchmark::kMillisecond);

// A three-second stall of one side (its process stopped) in a game of
// drox where both players keep pressing keys (the match never rests): the
// delay the offering side's note shows, read every 100 ms from the stall's
// end, how long it stays above 100 ms, and the longest it shows.
void BM_StallRecovery(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    pc::session::testing::MatchDirs dirs("pcbench");
    const std::string &one = dirs.one, &two = dirs.two;
    pc::session::testing::Offered a = Offer(PC_BIN_DIR "/drox", {}, one);
    auto b = pc::session::testing::Join(PC_BIN_DIR "/drox", {}, two, a.port, a.code);
    DrainBoth(*a.program, *b, 1500);
    b->Send(" ");  // past the title
    auto play = [&](int ms) {
      for (auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;) {
        a.program->Send("s");
        b->Send("5");
        DrainBoth(*a.program, *b, 100);
      }
    };
    play(2000);
    b->Signal(SIGSTOP);
    a.program->Drain(3000);
    b->Signal(SIGCONT);
    auto end = Clock::now();
    double highUntil = 0, worst = 0;
    const std::regex delay(R"(delay (\d+) ms)");
    for (int i = 0; i < 100; ++i) {
      play(100);
      std::smatch m;
      std::string note = a.program->Rows().back();
      if (!std::regex_search(note, m, delay)) continue;
      double ms = std::stod(m[1]);
      worst = std::max(worst, ms);
      if (ms > 100) highUntil = std::chrono::duration<double>(Clock::now() - end).count();
    }
    a.program->Signal(SIGTERM);
    a.program->Wait();
    b->Signal(SIGTERM);
    b->Wait();
    state.counters["delay_above_100ms_for_s"] = highUntil;
    state.counters["worst_delay_ms"] = worst;
  }
}
BENCHMARK(BM_StallRecovery)->Iterations(1)->Unit(benchmark::kMillisecond);

// A watcher of two games of drox past the title (its 405-second tone
// sweep played at 64x, so about seven minutes of machine time in all):
// the real time from the watcher's start until its note says it follows
// live, the record it caught up with, and the machine time it covered.
void BM_WatcherCatchUp(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    pc::session::testing::MatchDirs dirs("pcbench");
    const std::string &one = dirs.one, &two = dirs.two, &three = dirs.three;
    pc::session::testing::Offered a = Offer(PC_BIN_DIR "/drox", {}, one, {"PCHOST_SPEED=64"});
    auto b = pc::session::testing::Join(PC_BIN_DIR "/drox", {}, two, a.port, a.code);
    DrainBoth(*a.program, *b, 7500);
    auto start = Clock::now();
    auto c = pc::session::testing::Watch(PC_BIN_DIR "/drox", {}, three, a.port, a.code);
    double live = -1;
    while (Clock::now() - start < std::chrono::seconds(20) && live < 0) {
      a.program->Drain(2);
      b->Drain(2);
      c->Drain(2);
      if (c->Shows("watching the match live")) live = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    for (auto* p : {a.program.get(), b.get(), c.get()}) p->Signal(SIGTERM);
    for (auto* p : {a.program.get(), b.get(), c.get()}) p->Wait();
    std::smatch m;
    std::string said = c->ErrorOutput();
    state.counters["until_live_ms"] = live;
    state.counters["machine_s_covered"] =
        std::regex_search(said, m, std::regex(R"(watched the match to ([0-9.]+) s)")) ? std::stod(m[1]) : -1;
  }
}
BENCHMARK(BM_WatcherCatchUp)->Iterations(1)->Unit(benchmark::kMillisecond);

// An editor waiting for a key for ten seconds, alone, in a match on
// loopback (both sides of it measured), and in a match with a watcher
// (range 2: the watcher measured too).
void BM_WaitingCpu(benchmark::State& state) {
  const bool match = state.range(0) != 0;
  const bool watched = state.range(0) == 2;
  for (auto _ : state) {
    pc::session::testing::MatchDirs dirs("pcbench");
    const std::string &one = dirs.one, &two = dirs.two;
    std::unique_ptr<PtyProgram> a, b, c;
    if (match) {
      pc::session::testing::Offered o = Offer(Editor, {}, one);
      a = std::move(o.program);
      b = pc::session::testing::Join(Editor, {}, two, o.port, o.code);
      if (watched) c = pc::session::testing::Watch(Editor, {}, dirs.three, o.port, o.code);
    } else {
      a = std::make_unique<PtyProgram>(Editor, std::vector<std::string>{}, one, std::vector<std::string>{});
    }
    // Past the start: a match rests two seconds after its start (or its
    // last input), and a watcher has caught up by then.
    for (int i = 0; i < 30; ++i) {
      a->Drain(b ? 40 : 100);
      if (b) b->Drain(c ? 30 : 60);
      if (c) c->Drain(30);
    }
    double beforeA = CpuOf(a->Pid()), beforeB = b ? CpuOf(b->Pid()) : 0, beforeC = c ? CpuOf(c->Pid()) : 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
      a->Drain(b ? 40 : 100);
      if (b) b->Drain(c ? 30 : 60);
      if (c) c->Drain(30);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent_of_one_core"] = 100.0 * (CpuOf(a->Pid()) - beforeA) / seconds;
    if (b) state.counters["cpu_percent_other_side"] = 100.0 * (CpuOf(b->Pid()) - beforeB) / seconds;
    if (c) state.counters["cpu_percent_watcher"] = 100.0 * (CpuOf(c->Pid()) - beforeC) / seconds;
    for (PtyProgram* p : {a.get(), b.get(), c.get()}) {
      if (p == nullptr) continue;
      p->Signal(SIGTERM);
      p->Wait();
    }
  }
}
BENCHMARK(BM_WaitingCpu)->Arg(0)->Arg(1)->Arg(2)->ArgName("alone_match_watched")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
