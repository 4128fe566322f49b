// Placeholder: the graphics library lands here.
#include "platform/units.h"
namespace pc {
void ResetGraphics() {}
}  // namespace pc
