// A small program for the terminal host's end-to-end tests: it shows every
// CP437 code, echoes the keys it reads (character and scan code) and the
// mouse, types printable keys into the page, and ends in the way a key asks:
//   F10 normal end, Ctrl+E run-time error, Ctrl+K a crash (abort),
//   Ctrl+G graphics mode, Ctrl+B a small square drawn in it, further right
//   each time, Ctrl+T back to text, Ctrl+F two key flushes in a
//   row and then ReadKey (it shows the key it read), Ctrl+P a 440 Hz tone
//   on or off, Ctrl+O the console's bell.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program.h"

namespace {

void Put(int col, int row, const std::string& s, Byte attr) {
  Byte* page = pc::TheMachine().TextPage();
  for (char ch : s) {
    if (col >= pc::TextCols) break;
    page[(row * pc::TextCols + col) * 2] = static_cast<Byte>(ch);
    page[(row * pc::TextCols + col) * 2 + 1] = attr;
    ++col;
  }
  pc::TheMachine().VideoChanged();
}

void SetCursor(int col, int row) {
  pc::TheMachine().WriteB(BiosDataSeg, BiosCursorPos, static_cast<Byte>(col));
  pc::TheMachine().WriteB(BiosDataSeg, BiosCursorPos + 1, static_cast<Byte>(row));
}

void Body() {
  pc::Machine& m = pc::TheMachine();
  Byte* page = m.TextPage();
  for (int i = 0; i < pc::TextPageBytes; i += 2) {
    page[i] = ' ';
    page[i + 1] = 0x1F;
  }
  for (int code = 0; code < 256; ++code) {
    int cell = 2 * pc::TextCols + (code / 64) * pc::TextCols + code % 64;
    page[cell * 2] = static_cast<Byte>(code);
    page[cell * 2 + 1] = static_cast<Byte>(code == 0 ? 0x07 : code);
  }
  Put(0, 0, "term_probe ready", 0x1E);
  m.mouse().Show();
  int col = 0, row = 10;
  SetCursor(col, row);
  int shownX = -1, shownY = -1, shownButtons = -1;
  for (;;) {
    m.PollInput();
    char line[80];
    if (m.mouse().X() != shownX || m.mouse().Y() != shownY || m.mouse().Buttons() != shownButtons) {
      shownX = m.mouse().X();
      shownY = m.mouse().Y();
      shownButtons = m.mouse().Buttons();
      std::snprintf(line, sizeof line, "mouse %3d %3d buttons %d   ", shownX, shownY, shownButtons);
      Put(40, 0, line, 0x1F);
    }
    auto key = m.keyboard().Pop();
    if (!key) continue;
    std::snprintf(line, sizeof line, "key %02X %02X   ", key->ch, key->scan);
    Put(20, 0, line, 0x1F);
    if (key->ch == 0 && key->scan == 0x44) throw pc::StopRun{pc::StopRun::Why::Halt, 0, {}};
    if (key->ch == 5) throw pc::StopRun{pc::StopRun::Why::RuntimeError, 2, "Runtime error 002 at 0000:0000."};
    if (key->ch == 11) std::abort();
    if (key->ch == 7) {
      m.SetGraphicsMode();
      Byte* fb = m.Framebuffer();
      for (int y = 20; y < 460; ++y)
        for (int x = 20; x < 620; ++x) fb[y * pc::GraphWidth + x] = 1;
      for (int x = 100; x < 300; ++x) fb[240 * pc::GraphWidth + x] = 14;
      m.VideoChanged();
      continue;
    }
    if (key->ch == 2 && m.Graphics()) {
      static int squares = 0;
      Byte* fb = m.Framebuffer();
      const int x0 = 100 + 20 * squares++ % 400;
      for (int y = 300; y < 310; ++y)
        for (int x = x0; x < x0 + 10; ++x) fb[y * pc::GraphWidth + x] = 14;
      m.VideoRowsChanged(300, 309);
      continue;
    }
    if (key->ch == 6) {
      Put(0, 1, "flushing            ", 0x1F);
      while (KeyPressed()) ReadKey();
      while (KeyPressed()) ReadKey();
      char got = ReadKey();
      std::snprintf(line, sizeof line, "flushed, read %02X", static_cast<unsigned char>(got));
      Put(0, 1, line, 0x1F);
      continue;
    }
    if (key->ch == 20) {
      m.SetTextMode(3);
      continue;
    }
    if (key->ch == 16) {
      if (m.SpeakerDivisor() == 0) {
        m.SpeakerOn(440);
      } else {
        m.SpeakerOff();
      }
      continue;
    }
    if (key->ch == 15) {
      m.Bell();
      continue;
    }
    if (key->ch >= 32 && key->ch != 0xE0) {
      page[(row * pc::TextCols + col) * 2] = key->ch;
      page[(row * pc::TextCols + col) * 2 + 1] = 0x1F;
      if (++col == pc::TextCols) { col = 0; row = row == 24 ? 10 : row + 1; }
      SetCursor(col, row);
      m.VideoChanged();
    }
  }
}

}  // namespace

int main() {
  std::string why;
  auto host = pc::terminal::Open(why);
  if (!host) {
    std::fprintf(stderr, "term_probe: %s\n", why.c_str());
    return 1;
  }
  pc::RunResult result = pc::RunBody(*host, Body, pc::MachineConfig{});
  host.reset();
  if (!result.report.empty()) std::printf("%s\n", result.report.c_str());
  return result.exitCode;
}
