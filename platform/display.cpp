/*
 * Scans the odd bytes of a text page, its attributes, until one has bit 7 set.
 */
#include "platform/display.h"

namespace pc {

bool AnyCellBlinks(const DisplayView& view) {
  if (view.graphics || view.text == nullptr) return false;
  for (int i = 1; i < TextPageBytes; i += 2) {
    if (view.text[i] & 0x80) return true;
  }
  return false;
}

}  // namespace pc
