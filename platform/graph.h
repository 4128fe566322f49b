// The graphics library: 640x480 in 16 colours on the VGA of the emulated PC,
// with a viewport, solid and patterned fills, circles and pie slices, images
// put by exclusive-or, and text in the 8x8 bitmap font or the Gothic stroked
// font.
//
// Coordinates are pixels relative to the current viewport. With clipping on,
// nothing is drawn outside the viewport (its right and bottom edges included
// in it); nothing is ever drawn outside the screen. Colours are the numbers
// 0..15: the library keeps whatever SetColor is given and draws with its low
// four bits, so 16 draws as 0 and -1 (65535) as 15.
//
// The glyphs of both fonts are built into the program: no driver or font file
// is read at run time.
#pragma once
#include <string_view>

#include "platform/types.h"

// Drivers and modes for InitGraph.
constexpr Integer Detect = 0;
constexpr Integer VGA = 9;
constexpr Integer VGAHi = 2;  // 640x480, 16 colours

// GraphResult codes.
constexpr Integer GrOk = 0;
constexpr Integer GrNoInitGraph = -1;
constexpr Integer GrError = -11;

// Fill patterns for SetFillStyle. Patterns are 8x8 cells aligned to the
// screen; a set bit paints the fill colour, a clear bit the background colour.
constexpr Word EmptyFill = 0;
constexpr Word SolidFill = 1;
constexpr Word LineFill = 2;
constexpr Word LtSlashFill = 3;
constexpr Word SlashFill = 4;
constexpr Word BkSlashFill = 5;
constexpr Word LtBkSlashFill = 6;
constexpr Word HatchFill = 7;
constexpr Word XHatchFill = 8;
constexpr Word InterleaveFill = 9;
constexpr Word WideDotFill = 10;
constexpr Word CloseDotFill = 11;

// PutImage operations.
constexpr Word CopyPut = 0;
constexpr Word XORPut = 1;
constexpr Word OrPut = 2;
constexpr Word AndPut = 3;
constexpr Word NotPut = 4;

// Fonts and directions for SetTextStyle.
constexpr Word DefaultFont = 0;
constexpr Word GothicFont = 4;
constexpr Word HorizDir = 0;

// Opens graphics mode. `driver` Detect (or VGA) selects 640x480 in 16
// colours; driver and mode are written back (VGA, VGAHi). The path names
// where driver files would be looked for; none is needed. Resets the viewport
// to the whole screen with clipping, the current position to (0, 0), the
// drawing colour to 15, the background to 0, the fill to solid 15 and the
// text style to the default font, horizontal, size 1.
void InitGraph(Integer& driver, Integer& mode, std::string_view path);
// Back to 80x25 colour text.
void CloseGraph();
// The result of the last operation that can fail (InitGraph); reading it
// clears it.
Integer GraphResult();

Integer GetMaxX();  // 639
Integer GetMaxY();  // 479

// Sets the viewport in screen coordinates, both corners included, and moves
// the current position to its origin. Invalid corners are ignored.
void SetViewPort(Integer x1, Integer y1, Integer x2, Integer y2, bool clip);
// Clears the whole screen to the background colour; the viewport stays and
// the current position goes to its origin.
void ClearDevice();

void SetColor(Word color);
Word GetColor();
void SetBkColor(Word color);
void SetFillStyle(Word pattern, Word color);

void MoveTo(Integer x, Integer y);
Integer GetX();
Integer GetY();

void PutPixel(Integer x, Integer y, Word color);
void Line(Integer x1, Integer y1, Integer x2, Integer y2);

// Filled in the fill style, both corners included, no outline.
void Bar(Integer x1, Integer y1, Integer x2, Integer y2);
// Outline in the drawing colour.
void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2);
// Outline in the drawing colour: each pixel of the circle once; radius 0 is
// the centre pixel alone.
void Circle(Integer x, Integer y, Word radius);
// A sector from `startAngle` to `endAngle` degrees, counter-clockwise from
// three o'clock: filled in the fill style, then outlined in the drawing colour
// (arc and, unless the sector is a whole turn, both radii).
void PieSlice(Integer x, Integer y, Word startAngle, Word endAngle, Word radius);

// Bytes GetImage needs for the rectangle, both corners included; 0 when that
// would not fit in 64 KB.
Word ImageSize(Integer x1, Integer y1, Integer x2, Integer y2);
// Copies the rectangle into `bitmap` (ImageSize bytes): a 4-byte header with
// width - 1 and height - 1, then the colour numbers row by row, two to a byte.
// Parts off the screen read as 0.
void GetImage(Integer x1, Integer y1, Integer x2, Integer y2, void* bitmap);
// Puts an image with its top-left corner at (x, y), clipped to the viewport.
// XORPut combines colour numbers by exclusive-or, so putting twice restores
// the screen exactly.
void PutImage(Integer x, Integer y, const void* bitmap, Word op);

// Font DefaultFont (8x8 bitmap, size N as N-by-N blocks) or GothicFont
// (stroked; size 4 is the glyphs' own size, 5 four thirds of it). Size 0 is
// taken as 1 for the default font and 4 for stroked fonts.
void SetTextStyle(Word font, Word direction, Word charSize);
// Draws text at the current position, its top-left corner there, in the
// drawing colour, and moves the current position past it.
void OutText(std::string_view text);
// The same at (x, y), leaving the current position where it was.
void OutTextXY(Integer x, Integer y, std::string_view text);
Integer TextWidth(std::string_view text);
Integer TextHeight(std::string_view text);
