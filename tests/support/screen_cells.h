// Reading cells of a text page (4000 bytes, character then attribute, as
// video memory and dosrun's --bin hold it) by 1-based column and row.
#pragma once
#include <string>

namespace test_support {

inline unsigned char CellChar(const unsigned char* page, int col, int row) {
  return page[((row - 1) * 80 + col - 1) * 2];
}
inline unsigned char CellAttr(const unsigned char* page, int col, int row) {
  return page[((row - 1) * 80 + col - 1) * 2 + 1];
}
// The characters of columns `from`..`to` of a row.
inline std::string RowText(const unsigned char* page, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(CellChar(page, c, row));
  return s;
}

}  // namespace test_support
