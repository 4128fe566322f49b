// The colours fixture built in code (tests/fixtures/make_fixtures.py writes
// the same bytes to colours.gyf), and conversions between Picture and the
// file layout.
#pragma once
#include <map>
#include <utility>

#include "picture/picture.h"
#include "tests/textui/harness.h"

namespace fixture {

inline const std::map<std::pair<int, int>, unsigned char>& ControlCells() {
  static const std::map<std::pair<int, int>, unsigned char> cells = {
      {{1, 1}, 7}, {{2, 1}, 8}, {{3, 1}, 10}, {{4, 1}, 13}, {{80, 1}, 8}, {{1, 25}, 10}, {{40, 25}, 13}, {{79, 25}, 7}};
  return cells;
}

inline harness::Bytes Colours() {
  harness::Bytes out;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      int i = (y - 1) * 80 + (x - 1);
      auto special = ControlCells().find({x, y});
      unsigned char ch = special != ControlCells().end() ? special->second : static_cast<unsigned char>(33 + (i * 7) % 94);
      unsigned char attr = static_cast<unsigned char>(i % 256);
      if (x == 80 && y == 25) {
        ch = 'Z';
        attr = 0x4E;
      }
      out.push_back(ch);
      out.push_back(attr);
    }
  }
  return out;
}

// File layout (row by row) into a picture (column by column) and back.
inline void Load(PictureBuffer& p, const harness::Bytes& file) {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      std::size_t at = static_cast<std::size_t>(((y - 1) * 80 + (x - 1)) * 2);
      p(x, y) = Cell{file[at], file[at + 1]};
    }
  }
}

inline harness::Bytes FileOf(const PictureBuffer& p) {
  harness::Bytes out;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      out.push_back(p(x, y).Ch);
      out.push_back(p(x, y).Attr);
    }
  }
  return out;
}

inline std::filesystem::path FixturePath(const char* name) { return std::filesystem::path(PC_FIXTURES) / name; }

}  // namespace fixture
