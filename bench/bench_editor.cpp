// The editor's hot paths: a full repaint of the picture, one typed character
// through the main loop (which must not allocate), and a pop-up window opened
// and closed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "editor/editor.h"
#include "picture/picture.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"
#include "textui/windows.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// GCC takes the replaced operators below for a mismatched pair once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counting allocator for this executable: the typed-character benchmark
// reports how many allocations one pass of the main loop makes.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Every attribute, a printable character in each cell, the bottom-right set.
void FillPicture() {
  for (int x = 1; x <= PictureCols; ++x) {
    for (int y = 1; y <= PictureRows; ++y) {
      int i = (y - 1) * PictureCols + (x - 1);
      Picture(x, y) = Cell{static_cast<Byte>(33 + i * 7 % 94), static_cast<Byte>(i % 256)};
    }
  }
}

void BM_RepaintPicture(benchmark::State& state) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    FillPicture();
    for (auto _ : state) RepaintPicture();
  }, {});
  state.SetItemsProcessed(state.iterations() * PictureCols * PictureRows);
}
BENCHMARK(BM_RepaintPicture)->Unit(benchmark::kMicrosecond);

void BM_TypedCharacter(benchmark::State& state) {
  test_support::QuietHost host;
  long allocs = 0;
  pc::RunBody(host, [&] {
    InitEditor();
    TextAttr = 31;
    LastKey = 0;
    ExtKeyPending = false;
    pc::Keyboard& keyboard = pc::TheMachine().keyboard();
    long before = allocations.load();
    for (auto _ : state) {
      GotoXY(40, 12);
      keyboard.TypeChar('x');
      MainLoopPass();
    }
    allocs = allocations.load() - before;
  }, {});
  state.counters["allocs_per_char"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TypedCharacter);

void BM_OpenAndCloseAboutWindow(benchmark::State& state) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    TopWindow = nullptr;
    for (auto _ : state) {
      OpenWindow(8, 6, 71, 15, " \xF9 ABOUT \xF9 ", 2, 0, 0, true, true);
      CloseWindow();
    }
  }, {});
}
BENCHMARK(BM_OpenAndCloseAboutWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
