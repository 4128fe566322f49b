// Input and tone helpers: waiting for and dropping keys, pauses in BIOS timer
// ticks, the two signal tones, and the four mouse driver calls.
#pragma once
#include "platform/types.h"

// Returns when a key is pending; the key stays pending.
void WaitKey();
// Drops every pending key, both characters of an extended key.
void FlushKeys();
// Returns on the Ticks-th BIOS timer tick after the call; at once for Ticks <= 0.
void TickDelay(LongInt ticks);
void ErrorTone();
void ClickTone();

// Mouse driver (interrupt 33h). Positions are the driver's virtual
// coordinates: 8 by 8 of them make one text cell.
void MouseReset();
void MouseShow();
void MouseHide();
void MouseStatus(Integer& x, Integer& y, bool& left, bool& middle, bool& right);
