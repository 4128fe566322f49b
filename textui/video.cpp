#include "textui/video.h"

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/ports.h"

const FrameSet SingleFrame{0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};
const FrameSet DoubleFrame{0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};

namespace {

constexpr Byte MaxTitle = 63;
constexpr Byte MaxString = 255;  // a string's length byte
constexpr Byte RetraceBit = 0x01;

Byte Lo(Word w) { return static_cast<Byte>(w & 0xFF); }
Byte Hi(Word w) { return static_cast<Byte>(w >> 8); }

// What a row worker reads from or writes to besides video memory. The save and
// restore workers advance `buffer`, so consecutive rows follow on without gaps.
struct RowJob {
  const Byte* text = nullptr;  // string row: the next character
  Word cell = 0;               // fill row: character in the low byte, attribute high
  Byte attr = 0;               // string row
  Byte* buffer = nullptr;      // save and restore rows
};

using RowWorker = void (*)(Word seg, Word ofs, Byte count, RowJob& job);

Word VideoSegment() { return MemB(BiosDataSeg, BiosVideoMode) == 7 ? MonoTextSeg : ColorTextSeg; }

// Offset of the cell at 0-based screen column c, row r. The row times the
// screen width is an 8-bit by 8-bit product.
Word CellOffset(Byte c, Byte r) {
  Byte cols = MemB(BiosDataSeg, BiosScreenCols);
  Word rowStart = static_cast<Word>(r * cols);
  return static_cast<Word>((rowStart + c) * 2);
}

// One store in step with the display: let a retrace in progress end, then
// store at the start of the next one with interrupts off.
void WaitForRetrace() {
  while ((PortB(DisplayStatusPort) & RetraceBit) != 0) {
  }
  DisableInterrupts();
  while ((PortB(DisplayStatusPort) & RetraceBit) == 0) {
  }
}

void SnowFreeStore(Word seg, Word ofs, Word value) {
  WaitForRetrace();
  SetMemW(seg, ofs, value);
  EnableInterrupts();
}

Word BufferWord(const Byte* p) { return static_cast<Word>(p[0] | (p[1] << 8)); }

void StringRow(Word seg, Word ofs, Byte count, RowJob& job) {
  bool snow = CheckSnow;
  for (Byte i = 0; i < count; ++i, ofs = static_cast<Word>(ofs + 2)) {
    Word value = static_cast<Word>(*job.text++ | (job.attr << 8));
    if (snow) {
      SnowFreeStore(seg, ofs, value);
    } else {
      SetMemW(seg, ofs, value);
    }
  }
}

void FillRow(Word seg, Word ofs, Byte count, RowJob& job) {
  bool snow = CheckSnow;
  for (Byte i = 0; i < count; ++i, ofs = static_cast<Word>(ofs + 2)) {
    if (snow) {
      SnowFreeStore(seg, ofs, job.cell);
    } else {
      SetMemW(seg, ofs, job.cell);
    }
  }
}

void SaveRow(Word seg, Word ofs, Byte count, RowJob& job) {
  bool snow = CheckSnow;
  for (Byte i = 0; i < count; ++i, ofs = static_cast<Word>(ofs + 2)) {
    Word value = MemW(seg, ofs);  // read before the wait, stored in step with it
    if (snow) {
      WaitForRetrace();
    }
    job.buffer[0] = Lo(value);
    job.buffer[1] = Hi(value);
    job.buffer += 2;
    if (snow) {
      EnableInterrupts();
    }
  }
}

void RestoreRow(Word seg, Word ofs, Byte count, RowJob& job) {
  bool snow = CheckSnow;
  for (Byte i = 0; i < count; ++i, ofs = static_cast<Word>(ofs + 2)) {
    Word value = BufferWord(job.buffer);
    job.buffer += 2;
    if (snow) {
      SnowFreeStore(seg, ofs, value);
    } else {
      SetMemW(seg, ofs, value);
    }
  }
}

// One run of cells in one row, cut at the window's right edge; positions that
// carry past 255 or fall outside the window write nothing.
void ClippedRun(Byte x, Byte y, Byte count, RowWorker worker, RowJob& job) {
  unsigned c = Lo(WindMin) + x - 1u;
  if (x == 0 || c > 255 || c > Lo(WindMax)) return;
  unsigned r = Hi(WindMin) + y - 1u;
  if (y == 0 || r > 255 || r > Hi(WindMax)) return;
  if (count == 0) return;
  unsigned room = Lo(WindMax) - c + 1;
  if (count >= room) count = static_cast<Byte>(room);
  worker(VideoSegment(), CellOffset(static_cast<Byte>(c), static_cast<Byte>(r)), count, job);
}

void WindowRows(RowWorker worker, RowJob& job) {
  Word seg = VideoSegment();
  Byte width = static_cast<Byte>(Lo(WindMax) - Lo(WindMin) + 1);
  for (unsigned r = Hi(WindMin); r <= Hi(WindMax); ++r) {
    worker(seg, CellOffset(Lo(WindMin), static_cast<Byte>(r)), width, job);
  }
}

}  // namespace

void SaveWindowState(WindowState& s) {
  s.WindMin = WindMin;
  s.WindMax = WindMax;
  s.X = WhereX();
  s.Y = WhereY();
  s.Attr = TextAttr;
}

void RestoreWindowState(const WindowState& s) {
  WindMin = s.WindMin;
  WindMax = s.WindMax;
  GotoXY(s.X, s.Y);
  TextAttr = s.Attr;
}

void PutString(Byte x, Byte y, std::string_view s, Byte attr) {
  if (s.size() > MaxString) s = s.substr(0, MaxString);
  RowJob job;
  job.text = reinterpret_cast<const Byte*>(s.data());
  job.attr = attr;
  ClippedRun(x, y, static_cast<Byte>(s.size()), StringRow, job);
}

void PutChars(Byte x, Byte y, Byte count, Byte ch, Byte attr) {
  RowJob job;
  job.cell = static_cast<Word>(ch | (attr << 8));
  ClippedRun(x, y, count, FillRow, job);
}

void FillWindow(Byte ch, Byte attr) {
  RowJob job;
  job.cell = static_cast<Word>(ch | (attr << 8));
  WindowRows(FillRow, job);
}

void SaveWindowBlock(void* buffer) {
  RowJob job;
  job.buffer = static_cast<Byte*>(buffer);
  WindowRows(SaveRow, job);
}

void RestoreWindowBlock(const void* buffer) {
  RowJob job;
  // The restore row only reads through this pointer.
  job.buffer = const_cast<Byte*>(static_cast<const Byte*>(buffer));
  WindowRows(RestoreRow, job);
}

Word WindowBufferSize() {
  Word w = static_cast<Word>(Lo(WindMax) - Lo(WindMin) + 1);
  Word h = static_cast<Word>(Hi(WindMax) - Hi(WindMin) + 1);
  return static_cast<Word>(w * h * 2);
}

void FrameWindow(std::string_view title, const FrameSet& frame, Byte titleAttr, Byte frameAttr) {
  if (title.size() > MaxTitle) title = title.substr(0, MaxTitle);
  Byte w = static_cast<Byte>(Lo(WindMax) - Lo(WindMin) + 1);
  Byte h = static_cast<Byte>(Hi(WindMax) - Hi(WindMin) + 1);
  Byte inner = static_cast<Byte>(w - 2);

  PutChars(1, 1, 1, frame.TopLeft, frameAttr);
  PutChars(2, 1, inner, frame.Top, frameAttr);
  PutChars(w, 1, 1, frame.TopRight, frameAttr);

  Byte len = static_cast<Byte>(title.size());
  if (len > inner) len = inner;
  PutString(static_cast<Byte>((w - len) / 2 + 1), 1, title.substr(0, len), titleAttr);

  for (Byte y = 2; y + 1 <= h; ++y) {
    PutChars(1, y, 1, frame.Left, frameAttr);
    PutChars(w, y, 1, frame.Right, frameAttr);
  }

  PutChars(1, h, 1, frame.BottomLeft, frameAttr);
  PutChars(2, h, inner, frame.Bottom, frameAttr);
  PutChars(w, h, 1, frame.BottomRight, frameAttr);

  WindMin = static_cast<Word>(WindMin + 0x0101);
  WindMax = static_cast<Word>(WindMax - 0x0101);
}
