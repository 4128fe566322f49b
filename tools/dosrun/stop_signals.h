// While dosrun films, a stop signal (SIGINT, SIGTERM, SIGHUP) ends the run
// at its next wait instead of ending dosrun, so that the film is written
// up to that moment, as the window's and the terminal's films are. A second
// one ends dosrun at once, as without it.
#pragma once
#include <csignal>

namespace dosrun {

class StopSignals {
 public:
  StopSignals();
  // The signals are dosrun's own again.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal caught (0 while none), for the headless host to end the run by.
  static const volatile std::sig_atomic_t* Caught();
};

}  // namespace dosrun
