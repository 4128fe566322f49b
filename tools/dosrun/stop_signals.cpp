#include "tools/dosrun/stop_signals.h"

#include <cstddef>
#include <iterator>

namespace dosrun {
namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t caught = 0;
struct sigaction before[std::size(Signals)];

void OnStop(int sig) {
  if (caught != 0) {
    // The second: as if dosrun had not caught the first.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  caught = sig;
}

}  // namespace

StopSignals::StopSignals() {
  caught = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(Signals); ++i) {
    // A signal ignored when dosrun started (a background job's SIGINT) stays so.
    ::sigaction(Signals[i], nullptr, &before[i]);
    if (before[i].sa_handler != SIG_IGN) ::sigaction(Signals[i], &sa, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &before[i], nullptr);
}

const volatile std::sig_atomic_t* StopSignals::Caught() { return &caught; }

}  // namespace dosrun
