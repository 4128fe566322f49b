#include "textui/windows.h"

#include <new>

#include "platform/crt.h"
#include "platform/runtime.h"

WindowRecord* TopWindow = nullptr;

namespace {

constexpr Byte MaxTitle = 63;

// Foreground colour under a shadow: light colours fall to their dark forms,
// light grey and yellow to dark grey, white to light grey.
constexpr Byte ShadowColour[16] = {0, 1, 2, 3, 4, 5, 6, 8, 8, 1, 2, 3, 4, 5, 8, 7};

// The console window over the area a window saves: with its shadow, two
// columns to the right and one row below.
void SelectSavedArea(const WindowRecord& w) {
  if (w.Shadow) {
    Window(w.X1, w.Y1, static_cast<Byte>(w.X2 + 2), static_cast<Byte>(w.Y2 + 1));
  } else {
    Window(w.X1, w.Y1, w.X2, w.Y2);
  }
}

}  // namespace

Byte ShadowAttr(Byte attr) { return ShadowColour[attr & 0x0F]; }

FarPtr VideoBase() {
  bool mono = (MemB(BiosDataSeg, BiosEquipment) & 0x30) == 0x30;
  return FarPtr{mono ? MonoTextSeg : ColorTextSeg, 0};
}

void ShadowRect(FarPtr video, Byte xFrom, Byte yFrom, Byte xTo, Byte yTo) {
  Byte cols = MemB(BiosDataSeg, BiosScreenCols);
  for (unsigned row = yFrom; row <= yTo; ++row) {
    for (unsigned col = xFrom; col <= xTo; ++col) {
      Word ofs = static_cast<Word>(video.Ofs + ((row - 1) * cols + col - 1) * 2 + 1);
      SetMemB(video.Seg, ofs, ShadowAttr(MemB(video.Seg, ofs)));
    }
  }
}

void OpenWindow(Byte x1, Byte y1, Byte x2, Byte y2, std::string_view title, Byte back, Byte titleFore,
                Byte textFore, bool shadow, bool margin) {
  if (title.size() > MaxTitle) title = title.substr(0, MaxTitle);

  auto* w = new (GetMem(sizeof(WindowRecord))) WindowRecord{};
  w->Prev = TopWindow;
  SaveWindowState(w->State);
  w->Shadow = shadow;
  w->Margin = margin;
  w->X1 = x1;
  w->Y1 = y1;
  w->X2 = x2;
  w->Y2 = y2;
  Byte titleAttr = static_cast<Byte>(back * 16 + titleFore);
  Byte textAttr = static_cast<Byte>(back * 16 + textFore);
  Byte fillAttr = static_cast<Byte>(back * 17);

  SelectSavedArea(*w);
  w->Buffer = GetMem(WindowBufferSize());
  SaveWindowBlock(w->Buffer);

  if (shadow) {
    ShadowRect(VideoBase(), static_cast<Byte>(x1 + 2), static_cast<Byte>(y1 + 1), static_cast<Byte>(x2 + 2),
               static_cast<Byte>(y2 + 1));
    // The strip right of the window is darkened a second time.
    ShadowRect(VideoBase(), static_cast<Byte>(x2 + 1), static_cast<Byte>(y1 + 1), static_cast<Byte>(x2 + 2),
               static_cast<Byte>(y2 + 1));
    Window(x1, y1, x2, y2);
  }
  if (margin) {
    TextAttr = fillAttr;
    ClrScr();
    Window(static_cast<Byte>(x1 + 2), static_cast<Byte>(y1 + 1), static_cast<Byte>(x2 - 2),
           static_cast<Byte>(y2 - 1));
  }
  FrameWindow(title, DoubleFrame, titleAttr, textAttr);

  TextAttr = textAttr;
  GotoXY(1, 1);
  TopWindow = w;
  ClrScr();
}

void CloseWindow() {
  WindowRecord* w = TopWindow;
  if (w == nullptr) return;
  SelectSavedArea(*w);
  RestoreWindowBlock(w->Buffer);
  FreeMem(w->Buffer, WindowBufferSize());
  RestoreWindowState(w->State);
  TopWindow = w->Prev;
  FreeMem(w, sizeof(WindowRecord));
}
