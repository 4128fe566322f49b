#include "host/headless/headless_host.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "host/headless/snapshot.h"
#include "platform/machine.h"

namespace pc::headless {

namespace {

Nanos RealClock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * NanosPerSecond + static_cast<Nanos>(ts.tv_nsec);
}

}  // namespace

HeadlessHost::HeadlessHost(Script script, Options options)
    : script_(std::move(script)), options_(options) {
  std::stable_sort(script_.events.begin(), script_.events.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });
  // A trailing wait keeps the run going until its end: a script of only
  // "wait 5000" lets the program run for five seconds.
  Nanos last = script_.events.empty() ? 0 : script_.events.back().at;
  if (script_.cursor > last) {
    Event mark;
    mark.type = Event::Type::Call;
    mark.at = script_.cursor;
    script_.events.push_back(std::move(mark));
  }
  if (options_.realTime) start_ = RealClock();
}

Nanos HeadlessHost::Now() {
  if (options_.realTime) now_ = std::max(now_, RealClock() - start_);
  return now_;
}

// Moves the clock to `when`: a jump on the virtual clock, a sleep on the real one.
void HeadlessHost::AdvanceTo(Nanos when) {
  if (!options_.realTime) {
    now_ = std::max(now_, when);
    return;
  }
  Nanos now = Now();
  if (when <= now) return;
  Nanos wait = when - now;
  timespec ts{static_cast<time_t>(wait / NanosPerSecond), static_cast<long>(wait % NanosPerSecond)};
  nanosleep(&ts, nullptr);
  now_ = std::max(Now(), when);
}

void HeadlessHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  speaker_.push_back({at, hz, divisor});
}

// Runs the events due by now, in order. An input event is delivered alone, so
// the program sees it before anything after it happens; snapshots and probes
// wait until the program waits. Returns true when it delivered input.
bool HeadlessHost::RunDueEvents(bool waiting) {
  Machine& machine = TheMachine();
  while (next_ < script_.events.size() && script_.events[next_].at <= now_) {
    Event& e = script_.events[next_];
    switch (e.type) {
      case Event::Type::Key:
        ++next_;
        machine.keyboard().PressKey(e.key, e.mods);
        return true;
      case Event::Type::Char:
        ++next_;
        machine.keyboard().TypeChar(e.ch);
        return true;
      case Event::Type::MouseMove:
        ++next_;
        machine.mouse().MoveTo(e.x, e.y);
        return true;
      case Event::Type::MouseButtons:
        ++next_;
        machine.mouse().SetButtons(e.buttons);
        return true;
      case Event::Type::Snap:
        if (!waiting) return false;
        ++next_;
        try {
          WriteSnapshot(e.file, *this);
        } catch (const std::exception& error) {
          snapErrors_.push_back(e.file + ": " + error.what());
        }
        break;
      case Event::Type::Call:
        if (!waiting) return false;
        ++next_;
        if (e.call) e.call();
        break;
      case Event::Type::End:
        if (!waiting) return false;
        ++next_;
        throw StopRun{StopRun::Why::InputSpent, 0, {}};
    }
  }
  return false;
}

void HeadlessHost::CheckTimeLimit() {
  if (now_ >= options_.timeLimit) throw StopRun{StopRun::Why::TimeLimit, 0, {}};
}

void HeadlessHost::Idle(const IdleRequest& request) {
  Machine& machine = TheMachine();
  if (request.kind == IdleRequest::Kind::Time) {
    // Walk the clock towards the end of the wait, stopping at each event.
    for (;;) {
      if (RunDueEvents(true)) {
        emptyPollSites_.clear();
        return;
      }
      if (next_ < script_.events.size() && script_.events[next_].at <= request.until) {
        AdvanceTo(script_.events[next_].at);
        continue;
      }
      AdvanceTo(std::min(request.until, options_.timeLimit));
      CheckTimeLimit();
      return;
    }
  }

  Now();
  bool waiting = !machine.keyboard().KeyWaiting();
  if (RunDueEvents(waiting)) {
    emptyPollSites_.clear();
    return;
  }
  if (next_ >= script_.events.size()) {
    // Nothing more will come. A busy wait, or a loop that keeps coming back to
    // look for a key, waits for ever; one last look on the way out does not.
    bool looping = std::find(emptyPollSites_.begin(), emptyPollSites_.end(), request.site) !=
                   emptyPollSites_.end();
    if (request.busy || (waiting && looping)) throw StopRun{StopRun::Why::InputSpent, 0, {}};
    if (waiting) emptyPollSites_.push_back(request.site);
    return;
  }
  if (!request.busy) return;
  // A busy wait for input: nothing can change before the next event.
  AdvanceTo(std::min(script_.events[next_].at, options_.timeLimit));
  CheckTimeLimit();
  if (RunDueEvents(true)) emptyPollSites_.clear();
}

}  // namespace pc::headless
