/*
 * Starts and ends heap and files together; the machine's config must be set before ResetRuntime
 * reads heapBytes.
 */
#include "platform/machine.h"
#include "platform/runtime_parts.h"
#include "platform/units.h"

namespace pc {

void ResetRuntime() {
  runtime::ResetHeap(TheMachine().config().heapBytes);
  runtime::ResetFiles();
}

void ShutdownRuntime(bool programEnded) {
  runtime::ShutdownFiles(programEnded);
  runtime::ReleaseHeap();
}

}  // namespace pc
