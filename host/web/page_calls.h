// What the web host asks of its page (site/pc-web.js), and what the page
// hands it: the seam between the C++ host and the browser's side.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/scaling/picture_scaler.h"

namespace pc::web::page {

// An input event the page queued.
struct Event {
  enum class Type : std::int32_t {
    None = 0,
    KeyDown = 1,   // code, key (as text), a = modifier bits (BrowserMod), b = repeat
    KeyUp = 2,     // code
    Pointer = 3,   // a, b = position in canvas pixels (may lie outside), c = buttons held
    Paste = 4,     // text: a piece of a paste; b = 1 when more pieces of it follow
    Blur = 5,      // the page lost the keyboard
    Canvas = 6,    // a, b = the canvas's size in device pixels
    Room = 7,      // a, b = the room for the picture in device pixels; c = 1: whole pixels only
    Stop = 8,      // the page ends the run
    Speed = 9,     // text: the machine speed the page's menu asks for ("1", "8", "64", "max")
  };
  Type type = Type::None;
  int a = 0, b = 0, c = 0;
  std::string code, text;
};

// Takes the next queued event; false when there is none.
bool TakeEvent(Event& event);
// Returns to the browser until an event is queued or `ms` milliseconds have
// passed (ms < 0: until an event).
void Sleep(double ms);
// The page's monotonic clock, in milliseconds.
double NowMs();

// Asks for a canvas of this many device pixels.
void SetPictureSize(int width, int height);
// Draws the parts `areas` of a picture of width x height pixels onto the
// canvas: one frame. `parts` holds their pixels (4 bytes each, R G B A), one
// area after the other, each row by row.
void Present(const std::uint32_t* parts, int width, int height, const std::vector<scaling::Rect>& areas);
// The text cursor, which the page draws above the picture and blinks by
// itself: the box (x, y, w, h) in canvas pixels in the colour 0xRRGGBB; w 0
// hides it. It is lit from the moment `litFromMs` (NowMs's clock) for
// `phaseMs`, dark for as long, and so on by turns.
void Cursor(const scaling::Rect& box, std::uint32_t rgb, double litFromMs, double phaseMs);
// Hides the page's pointer over the canvas while the program shows its own.
void HidePointer(bool hidden);

// The speaker plays the timer divisor's wave from machine time `atMs`:
// `hz` and `highShare` describe it; `divisor` 0 or `edges` false is silence.
void Speaker(double atMs, unsigned divisor, double hz, double highShare, bool edges);
// The text screen (its 4000 bytes, character then attribute) as it stands
// while the program waits for input, for a page that watches it (gyfedit's
// warns before closing on a picture not saved).
void TextScreen(const std::uint8_t* bytes);
// The audio output's sample rate.
int SampleRate();

// Keeps the program's files in the browser's storage; returns once they are,
// false when the browser would not keep them.
bool KeepFiles();

// A setting from the page's address ("dots", "squarePixels"); 0 when not given.
int Option(const char* name);
// The same as text ("speed"); empty when not given.
std::string Setting(const char* name);

// The machine clock's speed changed (the speed key): the page shows `label`,
// or nothing for the normal speed.
void SpeedChanged(const std::string& label);

// The program has ended: its exit code, the runtime's report (empty when
// none) and, for a runtime error, the words of its code.
void Ended(int exitCode, const std::string& report, const std::string& words);

}  // namespace pc::web::page
