// Placeholder: the runtime lands here.
#include "platform/units.h"
namespace pc {
void ResetRuntime() {}
void ShutdownRuntime() {}
}  // namespace pc
