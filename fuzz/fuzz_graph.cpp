// The graphics library's drawing with arbitrary arguments: viewports,
// circles and pie slices of any radius, bars, lines and text in both fonts at
// any size and position. Nothing may be written outside the framebuffer, and
// nothing outside the viewport while clipping is on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/graph.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/quiet_host.h"

namespace {

struct Input {
  const std::uint8_t* p;
  std::size_t n;
  // Takes two bytes, low byte first: 34 12 gives 0x1234. With fewer than two left it gives 0 and
  // consumes nothing, so an odd last byte stays in n.
  Word Next() {
    if (n < 2) return 0;
    Word w = static_cast<Word>(p[0] | p[1] << 8);
    p += 2;
    n -= 2;
    return w;
  }
  Integer Coord() { return static_cast<Integer>(Next()); }
};

}  // namespace

// The first words set the viewport, colour and fill style; the rest drive up to six drawing calls,
// and then the whole framebuffer is checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  test_support::QuietHost host;
  pc::RunBody(host, [&] {
    Input in{data, size};
    Integer driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    Integer x1 = static_cast<Integer>(in.Next() % 640), y1 = static_cast<Integer>(in.Next() % 480);
    // The far corner is an offset from the near one: x1 = 600 and a word of 100 give 100 % 40 =
    // 20, so x2 = 620. Since x1 is at most 639, the divisor never reaches zero and x2 stays on the
    // screen.
    Integer x2 = static_cast<Integer>(x1 + in.Next() % (640 - x1)), y2 = static_cast<Integer>(y1 + in.Next() % (480 - y1));
    SetViewPort(x1, y1, x2, y2, true);
    SetColor(in.Next());
    SetFillStyle(in.Next() % 12, in.Next());
    for (int op = 0; op < 6 && in.n > 0; ++op) {
      switch (in.Next() % 6) {
        case 0: Circle(in.Coord(), in.Coord(), in.Next() % 1024); break;
        case 1: PieSlice(in.Coord(), in.Coord(), in.Next() % 720, in.Next() % 720, in.Next() % 1024); break;
        case 2: Bar(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
        case 3: Line(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
        case 4: Rectangle(in.Coord(), in.Coord(), in.Coord(), in.Coord()); break;
        default: {
          SetTextStyle(in.Next() % 2 ? GothicFont : DefaultFont, HorizDir, in.Next() % 12);
          std::size_t len = in.Next() % 32;
          Integer tx = in.Coord(), ty = in.Coord();
          // Clamped only after the coordinates have taken their bytes, so the text view ends
          // within the input: a length of 20 with 7 bytes left becomes 7.
          if (len > in.n) len = in.n;
          OutTextXY(tx, ty, std::string_view(reinterpret_cast<const char*>(in.p), len));
          in.p += len;
          in.n -= len;
          break;
        }
      }
    }
    const Byte* fb = pc::TheMachine().Framebuffer();
    for (int y = 0; y < pc::GraphHeight; ++y) {
      for (int x = 0; x < pc::GraphWidth; ++x) {
        // Both corners belong to the viewport, hence the inclusive comparisons.
        bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
        if (!inside && fb[y * pc::GraphWidth + x] != 0) std::abort();
        // Colours are passed in as whole words, yet a stored pixel must be one of the sixteen, 0
        // to 15.
        if (fb[y * pc::GraphWidth + x] > 15) std::abort();
      }
    }
  }, {});
  return 0;
}
