// The host's output fed into a real terminal emulator (libvterm): the cells it
// then shows, characters and colours, must be those of emulated video memory.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/screen_writer.h"
#include "tests/terminal/vterm_emulator.h"
#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

using testing::Emulator;

// Turns pages of emulated video memory into terminal output and checks that libvterm, fed with it,
// shows the same cells. A Page supplies a DisplayView that points into its bytes, Render composes
// the view into a frame and has the ScreenWriter encode it, and ExpectShows compares emulator and
// page cell by cell. The writer carries state from one call to the next, so a test that sends
// several updates pairs one writer with one emulator and feeds the output in order.
struct Page {
  std::array<Byte, TextPageBytes> bytes{};
  Page() { Fill(' ', 0x07); }
  void Fill(Byte ch, Byte attr) {
    for (int i = 0; i < TextPageBytes; i += 2) {
      bytes[i] = ch;
      bytes[i + 1] = attr;
    }
  }
  void Set(int col, int row, Byte ch, Byte attr) {
    bytes[(row * TextCols + col) * 2] = ch;
    bytes[(row * TextCols + col) * 2 + 1] = attr;
  }
  // The view borrows the bytes, so it is valid only while this Page lives. Later calls of Set or
  // Fill show through a view taken earlier.
  DisplayView View() const {
    DisplayView v;
    v.text = bytes.data();
    return v;
  }
};

// Compares every cell of the emulator with the page as a VGA would show it.
void ExpectShows(const Emulator& emu, const DisplayView& view, bool blinkOn, ColorMode mode) {
  int bad = 0;
  for (int r = 0; r < TextRows; ++r) {
    for (int c = 0; c < TextCols; ++c) {
      Byte ch = view.text[(r * TextCols + c) * 2];
      Byte attr = view.text[(r * TextCols + c) * 2 + 1];
      // The mouse flips the low three bits of both colours and leaves intensity and blink alone:
      // 0x1E becomes 0x69, foreground 9 on background 6.
      if (view.mouseShown && c == view.mouseCol && r == view.mouseRow) attr ^= 0x77;
      // Bit 7 means blink, which leaves three bits for the background: 0x9E is 14 on 1, blinking.
      // In the off phase the character takes the background colour and so vanishes.
      int fg = attr & 15, bg = (attr >> 4) & 7;
      if ((attr & 0x80) && !blinkOn) fg = bg;
      char32_t glyph = Cp437ToUnicode(ch);
      VTermScreenCell cell = emu.Cell(r, c);
      // libvterm reports 0 for a cell that holds no character, which looks the same as a space.
      char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      // A glyph in its own background colour cannot be seen. The emulator must then hold a space,
      // and its foreground colour is left unchecked.
      bool visibleGlyph = glyph != U' ' && fg != bg;
      std::string where = "cell " + std::to_string(c) + "," + std::to_string(r) + " byte " +
                          std::to_string(ch) + " attr " + std::to_string(attr);
      if (visibleGlyph) {
        EXPECT_EQ(static_cast<std::uint32_t>(shown), static_cast<std::uint32_t>(glyph)) << where;
      } else {
        EXPECT_EQ(static_cast<std::uint32_t>(shown), static_cast<std::uint32_t>(U' ')) << where;
      }
      if (mode == ColorMode::TrueColor) {
        EXPECT_EQ(emu.ToRgb(cell.bg), VgaPalette[bg]) << where;
        if (visibleGlyph) {
          EXPECT_EQ(emu.ToRgb(cell.fg), VgaPalette[fg]) << where;
        }
      } else {
        // DOS has blue in bit 0 and red in bit 2, ANSI the other way round, so these two bits swap
        // while green and intensity stay: 1 becomes 4, 6 becomes 3, 14 becomes 11.
        auto ansi = [](int dos) { return (dos & 8) | ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); };
        // VTermColor is a union, so the kind must be known before the index is read. A failed
        // ASSERT leaves this function only, not the calling test.
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << where;
        EXPECT_EQ(cell.bg.indexed.idx, ansi(bg)) << where;
        if (visibleGlyph) {
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << where;
          EXPECT_EQ(cell.fg.indexed.idx, ansi(fg)) << where;
        }
      }
      // HasFailure covers the whole test. From the first failure on each cell counts, so at most
      // eleven cells are gone through before giving up and the log stays short.
      if (::testing::Test::HasFailure() && ++bad > 10) return;
    }
  }
}

// Takes columns before rows, while Emulator takes rows first. The string starts empty on each
// call, so its size is the cost of this one update.
std::string Render(ScreenWriter& w, const DisplayView& view, bool blinkOn, int cols = 80, int rows = 25) {
  Frame f;
  ComposeText(view, blinkOn, cols, rows, f);
  std::string out;
  w.Render(f, out);
  return out;
}

// Every code with every attribute, in both blink phases and both colour modes.
TEST(Screen, EveryCodeAndAttribute) {
  for (ColorMode mode : {ColorMode::TrueColor, ColorMode::Ansi16}) {
    // The attribute rises by one every 8 cells and starts 32 higher on each page, so cell 0 runs
    // through 0x00, 0x20 and on to 0xE0. One page reaches only 1999 / 8 = 249 steps; the later
    // ones supply the rest, such as 218 + 32 = 250.
    for (int shift = 0; shift < 8; ++shift) {
      Page page;
      for (int i = 0; i < TextCols * TextRows; ++i) {
        page.bytes[i * 2] = static_cast<Byte>(i);
        page.bytes[i * 2 + 1] = static_cast<Byte>(i / 8 + shift * 32);
      }
      for (bool blink : {true, false}) {
        // A new emulator and writer for each phase make this a full first drawing, not a
        // difference from the phase before.
        Emulator emu(25, 80);
        ScreenWriter w({mode, false, false});
        std::string out = Render(w, page.View(), blink);
        for (unsigned char b : out) {
          // Nothing but escape sequences, UTF-8 and the line moves reaches the terminal.
          ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n') << int(b);
        }
        emu.Feed(out);
        ExpectShows(emu, page.View(), blink, mode);
        // Stops at the first bad combination, since ExpectShows returns only to this loop.
        if (HasFailure()) return;
      }
    }
  }
}

TEST(Screen, UnchangedScreenSendsNothing) {
  Page page;
  page.Fill('x', 0x1E);
  ScreenWriter w;
  // A new writer has to draw everything; the second call with the same frame finds nothing to
  // send.
  EXPECT_FALSE(Render(w, page.View(), true).empty());
  EXPECT_TRUE(Render(w, page.View(), true).empty());
  // A blink phase change with no blinking cell sends nothing either.
  EXPECT_TRUE(Render(w, page.View(), false).empty());
}

// Typing, opening a window and closing it again: the emulator stays equal to
// video memory after every differential update.
TEST(Screen, DifferentialUpdatesKeepTheScreenEqual) {
  for (ColorMode mode : {ColorMode::TrueColor, ColorMode::Ansi16}) {
    Emulator emu(25, 80);
    ScreenWriter w({mode, true, false});
    Page page;
    page.Fill(' ', 0x10);
    DisplayView view = page.View();
    view.cursorCol = 0;
    view.cursorRow = 0;
    emu.Feed(Render(w, view, true));
    ExpectShows(emu, view, true, mode);

    // Typing a line in white on blue, the cursor moving along.
    for (int i = 0; i < 30; ++i) {
      page.Set(view.cursorCol, 0, static_cast<Byte>('A' + i % 26), 0x1F);
      ++view.cursorCol;
      std::string out = Render(w, view, true);
      // A row sent again would take at least 80 bytes, so the limit proves that only the typed
      // cell goes out. The first character has more room because the attribute changes there from
      // 0x10 to 0x1F.
      EXPECT_LE(out.size(), i == 0 ? 64u : 32u) << "typing character " << i;
      emu.Feed(out);
    }
    ExpectShows(emu, view, true, mode);
    EXPECT_EQ(emu.Cursor().col, 30);
    EXPECT_EQ(emu.Cursor().row, 0);

    // A framed window with a shadow opens over the picture, then closes.
    Page saved = page;
    for (int r = 8; r <= 13; ++r) {
      for (int c = 8; c <= 72; ++c) page.Set(c, r, (r == 8 || r == 13) ? 0xCD : ' ', 0x30);
      // The shadow keeps the character below it and changes only the attribute.
      page.Set(73, r, page.bytes[(r * 80 + 73) * 2], 0x08);
    }
    view.cursorCol = 10;
    view.cursorRow = 10;
    emu.Feed(Render(w, view, true));
    ExpectShows(emu, view, true, mode);
    // The assignment copies into the same array, so view.text still points to the current picture.
    page = saved;
    view.cursorCol = 30;
    view.cursorRow = 0;
    emu.Feed(Render(w, view, true));
    ExpectShows(emu, view, true, mode);
    EXPECT_EQ(emu.Cursor().col, 30);
  }
}

TEST(Screen, MouseCursorInvertsItsCell) {
  Emulator emu(25, 80);
  ScreenWriter w;
  Page page;
  page.Fill('a', 0x1E);
  DisplayView view = page.View();
  view.mouseShown = true;
  view.mouseCol = 5;
  view.mouseRow = 3;
  emu.Feed(Render(w, view, true));
  ExpectShows(emu, view, true, ColorMode::TrueColor);
  EXPECT_EQ(emu.ToRgb(emu.Cell(3, 5).bg), VgaPalette[6]);   // 1 xor 7
  EXPECT_EQ(emu.ToRgb(emu.Cell(3, 5).fg), VgaPalette[9]);   // 14 xor 7
  // One step of the mouse changes two cells: column 5 must get its own colours back and column 6
  // must be inverted.
  view.mouseCol = 6;
  emu.Feed(Render(w, view, true));
  ExpectShows(emu, view, true, ColorMode::TrueColor);
  view.mouseShown = false;
  emu.Feed(Render(w, view, true));
  ExpectShows(emu, view, true, ColorMode::TrueColor);
}

TEST(Screen, TextCursorFollowsAndHides) {
  Emulator emu(25, 80);
  ScreenWriter w;
  Page page;
  DisplayView view = page.View();
  view.cursorCol = 79;
  view.cursorRow = 24;
  emu.Feed(Render(w, view, true));
  EXPECT_EQ(emu.Cursor().col, 79);
  EXPECT_EQ(emu.Cursor().row, 24);
  EXPECT_TRUE(emu.cursorVisible);
  view.cursorVisible = false;
  emu.Feed(Render(w, view, true));
  EXPECT_FALSE(emu.cursorVisible);
  // Writing the bottom-right cell does not scroll.
  page.Set(79, 24, 'Z', 0x4F);
  // If the write at the bottom right scrolled the screen, row 0 with this 'A' would move out and
  // the comparison would fail.
  page.Set(0, 0, 'A', 0x4F);
  emu.Feed(Render(w, view, true));
  ExpectShows(emu, view, true, ColorMode::TrueColor);
}

TEST(Screen, BiggerTerminalKeepsThePageTopLeft) {
  Emulator emu(40, 120);
  ScreenWriter w;
  Page page;
  page.Fill(0xB1, 0x2A);
  emu.Feed(Render(w, page.View(), true, 120, 40));
  ExpectShows(emu, page.View(), true, ColorMode::TrueColor);
  // Row 30, column 100 lies outside the 80 by 25 page. A printed space would read as 32, so 0
  // shows that no character was put there.
  EXPECT_EQ(emu.Cell(30, 100).chars[0], 0u);
}

TEST(Screen, MessageWhenTooSmall) {
  Frame f;
  // The message has 30 characters and fits the 40 columns. Only its row, 5 of 0 to 9, is fixed by
  // the check below, not its starting column.
  ComposeMessage("Please make this window larger", 40, 10, f);
  Emulator emu(10, 40);
  ScreenWriter w;
  std::string out;
  w.Render(f, out);
  emu.Feed(out);
  std::string row;
  for (int c = 0; c < 40; ++c) {
    char32_t g = emu.Cell(5, c).chars[0];
    row += g ? static_cast<char>(g) : ' ';
  }
  EXPECT_NE(row.find("Please make this window larger"), std::string::npos) << row;
}

}  // namespace
}  // namespace pc::terminal
