/*
 * Exercises the heap through GetMem and FreeMem, measuring its state with MemAvail and MaxAvail
 * from inside a run. HeapOf gives a test a small heap whose size makes the sums easy to follow.
 * Sizes are rounded up to eight bytes when charged, but a block must be freed with the size it was
 * asked for. Misuse and exhaustion end the run with error 204 or 203.
 */
#include <cstring>

#include "platform/runtime.h"
#include "tests/platform/runtime_test_support.h"

using pc::StopRun;
using runtime_test::RunQuiet;

namespace {

pc::MachineConfig HeapOf(LongInt bytes) {
  pc::MachineConfig config;
  config.heapBytes = bytes;
  return config;
}

TEST(RuntimeHeap, BlocksAreChargedInEightByteSteps) {
  struct Case { Word size; LongInt charged; };
  RunQuiet([] {
    // Sizes round up to a multiple of 8, so 9 costs 16 and 4001 costs 4008. A request for 0 still
    // takes one step of 8.
    for (Case c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{4000, 4000}, Case{4001, 4008}}) {
      LongInt before = MemAvail();
      void* p = GetMem(c.size);
      EXPECT_EQ(before - MemAvail(), c.charged) << c.size;
      std::memset(p, 0xAB, c.size);  // the whole block is the program's
      FreeMem(p, c.size);
      EXPECT_EQ(MemAvail(), before) << c.size;
    }
  });
}

TEST(RuntimeHeap, FreedBlocksMergeAndMaxAvailSeesFragments) {
  pc::RunResult r = RunQuiet([] {
    EXPECT_EQ(MemAvail(), 400);
    EXPECT_EQ(MaxAvail(), 400);
    void* a = GetMem(100);  // 104 each
    void* b = GetMem(100);
    void* c = GetMem(100);
    EXPECT_EQ(MemAvail(), 400 - 312);
    FreeMem(b, 100);
    EXPECT_EQ(MemAvail(), 192);
    // The 192 free bytes lie in two pieces, the hole of 104 left by b and the 88 at the end.
    EXPECT_EQ(MaxAvail(), 104);
    void* d = GetMem(104);  // fits the hole exactly: first fit
    EXPECT_EQ(MaxAvail(), 88);
    FreeMem(d, 104);
    FreeMem(a, 100);
    // The holes of a and d are neighbours and join to 104 + 104 = 208.
    EXPECT_EQ(MaxAvail(), 208);
    FreeMem(c, 100);
    // c lay between that hole and the tail, so freeing it joins all three: 208 + 104 + 88 = 400.
    EXPECT_EQ(MaxAvail(), 400);
    EXPECT_EQ(MemAvail(), 400);
  }, HeapOf(400));
  EXPECT_EQ(r.why, StopRun::Why::Halt);
}

TEST(RuntimeHeap, ExhaustedHeapIsError203) {
  int got = 0;
  pc::RunResult r = RunQuiet([&] {
    // 60 rounds up to 64, the whole heap, so even one byte more cannot be had.
    GetMem(60);
    ++got;
    GetMem(1);
    ++got;
  }, HeapOf(64));
  EXPECT_EQ(got, 1);
  EXPECT_EQ(r.why, StopRun::Why::RuntimeError);
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_EQ(r.report.substr(0, 21), "Runtime error 203 at ");
}

TEST(RuntimeHeap, LargestBlockFitsTheDefaultHeap) {
  pc::RunResult r = RunQuiet([] {
    LongInt all = MemAvail();
    EXPECT_EQ(all, 560 * 1024);
    void* p = GetMem(65535);
    // The charge of 65536 no longer fits in 16 bits, which is why the counts are LongInt.
    EXPECT_EQ(all - MemAvail(), 65536);
    FreeMem(p, 65535);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
}

TEST(RuntimeHeap, FreeingWhatTheHeapDidNotGiveIsError204) {
  Byte local = 0;
  struct Case { const char* what; std::function<void()> body; };
  const Case cases[] = {
      {"unknown block", [&] { FreeMem(&local, 1); }},
      {"null", [] { FreeMem(nullptr, 8); }},
      {"other size", [] { FreeMem(GetMem(16), 8); }},
      {"other size, same rounding", [] { FreeMem(GetMem(16), 15); }},
      {"twice", [] {
         void* p = GetMem(16);
         FreeMem(p, 16);
         FreeMem(p, 16);
       }},
  };
  for (const Case& c : cases) {
    pc::RunResult r = RunQuiet(c.body);
    EXPECT_EQ(r.why, StopRun::Why::RuntimeError) << c.what;
    EXPECT_EQ(r.exitCode, 204) << c.what;
  }
}

TEST(RuntimeHeap, EveryRunStartsWithAFullHeap) {
  RunQuiet([] { GetMem(1000); }, HeapOf(4096));
  LongInt avail = 0;
  RunQuiet([&] { avail = MemAvail(); }, HeapOf(4096));
  EXPECT_EQ(avail, 4096);
}

}  // namespace
