// The runtime's units as its power-on and power-off see them.
#pragma once
#include "platform/runtime.h"

#include "platform/types.h"

namespace pc::runtime {

void ResetHeap(LongInt heapBytes);
void ReleaseHeap();
void ResetFiles();
// Flushes and closes what the program left open; a file being replaced takes
// its name only when `programEnded` (see Machine::PowerOff).
void ShutdownFiles(bool programEnded);

// The segment:offset a run-time error reports for a call site, as one 32-bit
// value (segment in the high word).
std::uint32_t CallSiteAddress(const pc::CallSite& where);

}  // namespace pc::runtime
