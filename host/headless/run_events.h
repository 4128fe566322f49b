// The events of a headless run, handed to the host one at a time in order
// of time: a script built in memory (the tests'), or one read as the run
// goes (dosrun's, script_stream.h), with the events of a replay merged in.
#pragma once
#include <memory>

#include "host/headless/script.h"

namespace pc::headless {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event, nullptr when there is none left; valid until Pop.
  virtual Event* Next() = 0;
  virtual void Pop() = 0;
  // Where the script's time stands after its last command (its trailing
  // waits included), once Next has found no event left.
  virtual Nanos EndTime() const = 0;
};

// A script's events in order of time (those of one moment in the order
// given).
std::unique_ptr<EventSource> EventsOf(Script script);

// The events of `script` and of `more` (a replay's) in order of time, the
// script's first at one moment; then, where the script's trailing waits
// reach past every event, a mark at their end, which keeps the run going
// until then (a script of only "wait 5000" runs the program five seconds).
std::unique_ptr<EventSource> RunEvents(std::shared_ptr<EventSource> script, Script more = {});
std::unique_ptr<EventSource> RunEvents(std::shared_ptr<EventSource> script, std::unique_ptr<EventSource> more);

}  // namespace pc::headless
