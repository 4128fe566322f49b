// The console library: text window, cursor, colours, keyboard, speaker and
// millisecond delay, plus console character output and line input.
//
// All positions are 1-based and relative to the current window. Character
// output goes into text video memory, so it and direct video writes show on
// one screen.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

// Text modes for TextMode.
constexpr Integer BW40 = 0;
constexpr Integer CO40 = 1;
constexpr Integer BW80 = 2;
constexpr Integer CO80 = 3;
constexpr Integer Mono = 7;

// Current text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
extern Byte TextAttr;
// Current window corners, 0-based: low byte column, high byte row.
extern Word WindMin;
extern Word WindMax;
// True when video writes must wait for retrace: no EGA or VGA and a colour
// text mode. This machine is a VGA, so it is false unless a test sets it.
extern bool CheckSnow;
// The text mode in force (as last set by TextMode or found at start).
extern Word LastMode;

void TextMode(Integer mode);
// Ignored when the corners are invalid (left beyond right, top below bottom,
// or a corner beyond the screen). Homes the cursor otherwise.
void Window(Byte x1, Byte y1, Byte x2, Byte y2);
void ClrScr();
void ClrEol();
// Ignored when the target lies outside the current window.
void GotoXY(Byte x, Byte y);
Byte WhereX();
Byte WhereY();
void InsLine();
void DelLine();
void TextColor(Byte color);       // TextAttr := (TextAttr and 70h) or color
void TextBackground(Byte color);  // TextAttr := (TextAttr and 8Fh) or ((color and 7) * 16)

// Keyboard. An extended key reads as character 0 and then its scan code.
bool KeyPressed();
char ReadKey();

// Speaker and delay.
void Sound(Word hz);
void NoSound();
void Delay(Word ms);

// Console character output at the cursor in TextAttr: 7 sounds the bell,
// 8 backspaces within the window, 10 line feed, 13 carriage return; every other
// byte shows its CP437 glyph. Wraps past the right column and scrolls below the
// bottom row.
void Write(char ch);
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

// Console line input: reads one line of at most 126 characters with the
// editing keys of the console (Backspace, Ctrl+S, Esc, Ctrl+A, Ctrl+D, Ctrl+F,
// Enter) and returns at most maxChars of it in `line`; the rest is dropped.
void ReadLn(std::string& line, std::size_t maxChars = 255);
