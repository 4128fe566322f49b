// What the console library's units share among themselves: the screen
// geometry, the cursor in the BIOS data area, and the resets of the keyboard
// and line-input state. Not for program code.
#pragma once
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

}  // namespace pc::console
