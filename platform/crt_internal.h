// What the console library's units share among themselves: the screen
// geometry, the cursor in the BIOS data area, and the resets of the keyboard
// and line-input state. Not for program code.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pc::console {

// Rows and columns of the current text mode, from the BIOS data area.
int ScreenCols();
int ScreenRows();

// Writes bytes through the character output; the cursor and the screen
// change as for Write, with one display change at the end.
void Output(std::string_view bytes);

// Takes the scan code an extended key left pending for the next ReadKey, if
// any; 0 when none.
Byte TakePendingScan();

void ResetKeyboard();
void ResetLineInput();

// A line of the standard input stream where that is the console, as DOS's
// console device takes it: typed on the keyboard with line input's editing
// keys and echo, Enter ending it. Ctrl+Z ends the file (echoed as "^Z"):
// the line holds what was typed before it, and the result is false. Ctrl+C
// or Ctrl+Break (echoed as "^C") ends the program as a stop from outside
// does (pc::StopRun, a signal's).
bool ReadStandardLine(std::string& line);

}  // namespace pc::console
