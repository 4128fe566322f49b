// Pictures and byte strings the converter's tests build their cases from.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/gyfconv/text_picture.h"

namespace gyfconv::testing {

// 80x25 cells with every character and every attribute.
inline TextPicture EveryCell() {
  TextPicture p(ScreenCols, ScreenRows);
  for (std::size_t i = 0; i < p.cells.size(); ++i) {
    p.cells[i] = {static_cast<Byte>(i & 0xFF), static_cast<Byte>((i * 7 + i / 256) & 0xFF)};
  }
  return p;
}

inline std::vector<Byte> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string Text(const std::vector<Byte>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::size_t Occurrences(const std::vector<Byte>& bytes, std::string_view what) {
  const std::string text = Text(bytes);
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace gyfconv::testing
