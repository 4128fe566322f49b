// What presenting one frame costs: the 640x480 framebuffer through the
// palette, and the 80x25 text page in 9x16 and 8x16 cells.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/machine.h"
#include "platform/vga_render.h"

namespace {

// The view points into the two vectors beside it, so a copied Screen would still show the
// original's buffers.
struct Screen {
  std::vector<Byte> page = std::vector<Byte>(pc::TextPageBytes);
  std::vector<Byte> framebuffer = std::vector<Byte>(pc::GraphWidth * pc::GraphHeight);
  pc::DisplayView view;

  Screen() {
    // Every glyph and attribute mixed, blinking cells and the cursors included.
    for (int i = 0; i < pc::TextPageBytes / 2; ++i) {
      // Characters lie at even bytes and attributes at odd ones. The factors 7 and 13 are odd, so
      // 256 cells in a row go through every byte value of each: cell 20 gets 140 and 260 % 256 =
      // 4.
      page[static_cast<std::size_t>(i) * 2] = static_cast<Byte>(i * 7);
      page[static_cast<std::size_t>(i) * 2 + 1] = static_cast<Byte>(i * 13);
    }
    // Runs of seven equal pixels through the 16 colours. Rows do not line up: the second starts at
    // pixel 640, with colour 640 / 7 % 16 = 11.
    for (std::size_t i = 0; i < framebuffer.size(); ++i) framebuffer[i] = static_cast<Byte>((i / 7) % 16);
    view.text = page.data();
    view.framebuffer = framebuffer.data();
    view.cursorCol = 40;
    view.cursorRow = 12;
    view.mouseShown = true;
    view.mouseCol = 10;
    view.mouseRow = 5;
  }
};

void Present(benchmark::State& state, bool graphics, bool nineDot) {
  Screen screen;
  screen.view.graphics = graphics;
  pc::RenderOptions options;
  options.nineDot = nineDot;
  // The mode and cell width must be set before this, since the pixel buffer is sized from the
  // answer.
  const pc::FrameSize size = pc::RenderSize(screen.view, options);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
  pc::VgaRenderer renderer;
  bool phase = false;
  for (auto _ : state) {
    // The phase flips before each frame, so the first is drawn with blinkOn true, the next with
    // false, and both are in the average.
    options.blinkOn = phase = !phase;
    renderer.Render(screen.view, options, pixels.data(), static_cast<std::size_t>(size.width));
    benchmark::DoNotOptimize(pixels.data());
    // Nothing reads the pixels, so this and the line above keep the compiler from dropping the
    // writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size.width * size.height);
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Graphics640x480(benchmark::State& state) { Present(state, true, false); }
// Nine-dot cells make 80 columns 720 pixels wide, so one frame counts 720 * 400 = 288000 items.
void BM_Text720x400(benchmark::State& state) { Present(state, false, true); }
void BM_Text640x400(benchmark::State& state) { Present(state, false, false); }

BENCHMARK(BM_Graphics640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text720x400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Text640x400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
