// dosrun --replay: a record's input as events of the headless host, at the
// moments the record gives, and the program and arguments it names. The
// record is read as the run goes, a frame at a time, whatever its length.
#pragma once
#include <memory>
#include <string>

#include "host/headless/run_events.h"
#include "tools/dosrun/arguments.h"

namespace dosrun {

// The record's events, read through once before the run so that a record
// that cannot be replayed here (unreadable, cut short, garbled, of another
// program or version) is known before the program starts: null with
// `error` then. Sets the program and its arguments from the record. The
// replay plays the whole record unless `args` has a time limit given. A
// record that changed since, and now cannot be read on, ends the run where
// it stops making sense, and says so.
std::unique_ptr<pc::headless::EventSource> OpenReplay(Arguments& args, std::string& error);

}  // namespace dosrun
