// What the runtime's services cost: a picture file saved and loaded byte by
// byte, heap blocks as pop-up windows take them, and DOS name lookup in a
// crowded directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/headless/headless_host.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory, current while it lives.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/bench_runtime_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~Scratch() {
    fs::current_path(old_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_, old_;
};

void BM_PictureFileSaveAndLoad(benchmark::State& state) {
  Scratch scratch;
  pc::headless::HeadlessHost host;
  for (auto _ : state) {
    pc::RunBody(host, [] {
      ByteFile f;
      Assign(f, "bench.gyf");
      Rewrite(f);
      for (int i = 0; i < 4000; ++i) Write(f, static_cast<Byte>(i));
      Close(f);
      Reset(f);
      Byte b = 0;
      unsigned sum = 0;
      for (int i = 0; i < 4000; ++i) {
        Read(f, b);
        sum += b;
      }
      Close(f);
      benchmark::DoNotOptimize(sum);
    }, {});
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8000);
}
BENCHMARK(BM_PictureFileSaveAndLoad);

void BM_WindowSizedHeapBlocks(benchmark::State& state) {
  pc::headless::HeadlessHost host;
  for (auto _ : state) {
    pc::RunBody(host, [] {
      void* blocks[8];
      for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 8; ++i) blocks[i] = GetMem(static_cast<Word>(40 + i * 500));
        for (int i = 7; i >= 0; --i) FreeMem(blocks[i], static_cast<Word>(40 + i * 500));
      }
    }, {});
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 800);
}
BENCHMARK(BM_WindowSizedHeapBlocks);

// A name typed in another case than the file has, among `range(0)` files.
void BM_CaseInsensitiveLookup(benchmark::State& state) {
  Scratch scratch;
  for (int i = 0; i < state.range(0); ++i) std::ofstream("Picture" + std::to_string(i) + ".GYF");
  std::string name = "picture" + std::to_string(state.range(0) - 1) + ".gyf";
  for (auto _ : state) benchmark::DoNotOptimize(pc::dos::ResolveDosName(name));
}
BENCHMARK(BM_CaseInsensitiveLookup)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
