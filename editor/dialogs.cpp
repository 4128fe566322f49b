/*
 * Puts up the editor's message boxes and sets the text or background colour from one typed digit.
 * A dialog opens its window, shows its text if it has any, waits for a key, closes the window and
 * then discards leftover keys, so that they don't reach the main loop as typing. Windows nest, so
 * each OpenWindow needs its own CloseWindow before the function returns.
 */
#include <string>

#include "editor/editor.h"
#include "platform/crt.h"
#include "textui/input.h"
#include "textui/windows.h"

// The number of lines and the window height go together: rows 6 to 15 are ten for these six lines,
// and the help's rows 2 to 19 are eighteen for fourteen.
const std::string_view AboutLines[6] = {
    "  **********  Glyphomatics for MS-DOS \" QV \"  ********** ",
    "  *   Text pictures in sixteen colours, cell by cell   * ",
    "  ****************  B A S E  K E Y S  ****************** ",
    "  * F1 - Help   F2 - Save   F3 - Load   F4 - Clear all * ",
    "  *               F10 - Exit program                   * ",
    "  ****************************************************** ",
};

// A space or backslash must follow each \xDB, because a hex escape swallows any hex digits after
// it. The last two literals have no comma between them and form one entry.
const std::string_view HelpLines[14] = {
    "                 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  Fucking Keys :  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB ",
    "                 \xDB                                  \xDB ",
    "                 \xDB  F1  - Help                      \xDB ",
    "                 \xDB  F2  - Save picture to file      \xDB ",
    "                 \xDB  F3  - Load picture from file    \xDB ",
    "                 \xDB  F4  - Clear all !               \xDB ",
    "                 \xDB  F5  - Show Status               \xDB ",
    "                 \xDB  F6  - Advanced symbols          \xDB ",
    "                 \xDB  F7  - Change text color         \xDB ",
    "                 \xDB  F8  - Change background color   \xDB ",
    "                 \xDB  F9  - Save as text              \xDB ",
    "                 \xDB  F10 - Quit program              \xDB ",
    "                 \xDB                                  \xDB ",
    "                 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB ",
};

namespace {

// Writes the lines into the current window, a line end after each but the
// last, so that they fill the window exactly without scrolling it.
template <std::size_t N>
void WriteLines(const std::string_view (&lines)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    Write(lines[i]);
    if (i + 1 < N) WriteLn();
  }
}

// A colour digit: '0'..'9', 'A'..'F' or 'a'..'f' as 0..15; -1 for anything else.
int ColourOfKey(char k) {
  if (k >= '0' && k <= '9') return k - '0';
  if (k >= 'A' && k <= 'F') return k - 'A' + 10;
  if (k >= 'a' && k <= 'f') return k - 'a' + 10;
  return -1;
}

}  // namespace

void ShowAbout() {
  TextAttr = 16;
  ClrScr();
  OpenWindow(8, 6, 71, 15, " \xF9 ABOUT \xF9 ", 2, 0, 0, true, true);
  WriteLines(AboutLines);
  WaitKey();
  CloseWindow();
  while (KeyPressed()) LastKey = static_cast<Byte>(ReadKey());
  // The drain above leaves the last discarded character in LastKey.
  LastKey = 0;
  TextColor(15);
}

void ShowHelp() {
  OpenWindow(2, 2, 77, 19, " GYF HELP ", 2, 0, 0, true, true);
  WriteLines(HelpLines);
  WaitKey();
  CloseWindow();
  FlushKeys();
}

void ShowStatus() {
  Byte a = TextAttr;
  // Gives 0 to 8 from the attribute: 31 gives 3 + 1 = 4, and 64 gives 9 % 9 = 0.
  Byte s = static_cast<Byte>((a / 8 + 1) % 9);
  OpenWindow(2, 2, 77, 6, " \xF9 STATUS \xF9 ", s, 14, 14, true, true);
  Write(std::to_string(a));
  WaitKey();
  CloseWindow();
  FlushKeys();
}

void AdvancedSymbols() {}

// An extended key reads as 0 first, which is no digit, so the colour stays and the flush takes
// care of its scan code.
void ChooseTextColor() {
  OpenWindow(23, 9, 58, 13, " Change text color : ", 3, 0, 0, true, true);
  OpenWindow(36, 2, 43, 6, "", 5, 0, 0, true, true);
  char k = ReadKey();
  CloseWindow();
  CloseWindow();
  int n = ColourOfKey(k);
  if (n >= 0) TextColor(static_cast<Byte>(n));
  FlushKeys();
}

void ChooseBackground() {
  OpenWindow(20, 9, 60, 13, " Change background color : ", 3, 0, 0, true, true);
  OpenWindow(35, 2, 43, 6, "", 6, 0, 0, true, true);
  char k = ReadKey();
  CloseWindow();
  CloseWindow();
  int n = ColourOfKey(k);
  // Digits above 7 are passed on too: 'C' arrives as 12.
  if (n >= 0) TextBackground(static_cast<Byte>(n));
  FlushKeys();
}
