// dosrun --replay: a record's input as events of the headless host's script,
// at the moments the record gives, and the program and arguments it names.
#pragma once
#include <string>

#include "host/headless/script.h"
#include "tools/dosrun/arguments.h"

namespace dosrun {

// Adds the record's events to `script` and sets the program and its
// arguments from it. False with `error` for a record that cannot be
// replayed here (unreadable, cut short, garbled, of another program or
// version). The replay plays the whole record unless `args` has a time
// limit given.
bool AddReplay(Arguments& args, pc::headless::Script& script, std::string& error);

}  // namespace dosrun
