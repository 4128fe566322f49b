// Placeholder: the console library lands here.
#include "platform/units.h"
namespace pc {
void ResetConsole() {}
}  // namespace pc
