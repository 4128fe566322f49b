/*
 * Reads the program's arguments from the machine's configuration: index 0 gives the program's
 * name, an index past the last an empty string.
 */
#include <algorithm>

#include "platform/machine.h"
#include "platform/runtime.h"

Word ParamCount() {
  std::size_t n = pc::TheMachine().config().args.size();
  return static_cast<Word>(std::min<std::size_t>(n, 0xFFFF));
}

std::string ParamStr(Word index) {
  const pc::MachineConfig& config = pc::TheMachine().config();
  if (index == 0) return config.programName;
  if (index > config.args.size()) return {};
  return config.args[index - 1];
}
