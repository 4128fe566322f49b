#include "host/headless/headless_host.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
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
    : HeadlessHost(RunEvents(EventsOf(std::move(script))), options) {}

HeadlessHost::HeadlessHost(std::unique_ptr<EventSource> events, Options options)
    : events_(std::move(events)), options_(options) {
  if (options_.realTime) start_ = RealClock();
}

Nanos HeadlessHost::Now() {
  if (options_.realTime) MoveClock(RealClock() - start_);
  return now_;
}

void HeadlessHost::MoveClock(Nanos to) {
  if (to <= now_) return;
  if (observer_ != nullptr) observer_->ClockMoves(now_, to);
  now_ = to;
}

// Moves the clock to `when`: a jump on the virtual clock, a sleep on the real one.
void HeadlessHost::AdvanceTo(Nanos when) {
  if (!options_.realTime) {
    MoveClock(when);
    return;
  }
  Nanos now = Now();
  if (when <= now) return;
  Nanos wait = when - now;
  timespec ts{static_cast<time_t>(wait / NanosPerSecond), static_cast<long>(wait % NanosPerSecond)};
  nanosleep(&ts, nullptr);
  MoveClock(std::max(Now(), when));
}

void HeadlessHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  speaker_.push_back({at, hz, divisor});
  if (observer_ != nullptr) observer_->SpeakerChanged(at, divisor);
}

// Runs the events due by now, in order. Input events of the same moment are
// handed over together, as keys typed at once are all in the buffer; a
// snapshot, probe or end after them waits until the program has seen them
// and waits again. Returns true when it handed over input.
bool HeadlessHost::RunDueEvents() {
  Machine& machine = TheMachine();
  bool delivered = false;
  for (Event* next = events_->Next(); next != nullptr && next->at <= now_; next = events_->Next()) {
    bool input = next->type == Event::Type::Key || next->type == Event::Type::Char || next->type == Event::Type::Code ||
                 next->type == Event::Type::MouseMove || next->type == Event::Type::MouseButtons;
    if (delivered && !input) break;
    Event e = std::move(*next);
    events_->Pop();
    switch (e.type) {
      case Event::Type::Key:
        machine.keyboard().PressKey(e.key, e.mods);
        break;
      case Event::Type::Char:
        machine.keyboard().TypeChar(e.ch);
        break;
      case Event::Type::Code:
        machine.keyboard().Push(BiosKey{e.ch, e.scan});
        break;
      case Event::Type::MouseMove:
        machine.mouse().MoveTo(e.x, e.y);
        break;
      case Event::Type::MouseButtons:
        machine.mouse().SetButtons(e.buttons);
        break;
      case Event::Type::Snap:
        try {
          WriteSnapshot(e.file, *this);
        } catch (const std::exception& error) {
          snapErrors_.push_back(e.file + ": " + error.what());
        }
        break;
      case Event::Type::Call:
        if (e.call) e.call();
        break;
      case Event::Type::End:
        throw StopRun{StopRun::Why::InputSpent, 0, {}};
    }
    delivered |= input;
  }
  return delivered;
}

void HeadlessHost::CheckTimeLimit() {
  if (now_ >= options_.timeLimit) throw StopRun{StopRun::Why::TimeLimit, 0, {}};
}

void HeadlessHost::CheckStopSignal() const {
  if (options_.stopSignal != nullptr && *options_.stopSignal != 0) {
    throw StopRun{StopRun::Why::Signal, 128 + *options_.stopSignal, {}};
  }
}

// The stop signals stay blocked but inside ppoll, so that one caught
// between the check and the sleep still wakes it.
void HeadlessHost::WaitReadable(int fd) {
  if (options_.stopSignal == nullptr) return Host::WaitReadable(fd);
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  pollfd p{fd, POLLIN, 0};
  while (*options_.stopSignal == 0 && ::ppoll(&p, 1, nullptr, &before) < 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  CheckStopSignal();
}

void HeadlessHost::Idle(const IdleRequest& request) {
  CheckStopSignal();
  Now();
  if (request.kind == IdleRequest::Kind::Time) {
    // Walk the clock towards the end of the wait, stopping at each event.
    for (;;) {
      if (RunDueEvents()) return;
      if (const Event* next = events_->Next(); next != nullptr && next->at <= request.until) {
        AdvanceTo(next->at);
        continue;
      }
      AdvanceTo(std::min(request.until, options_.timeLimit));
      CheckTimeLimit();
      return;
    }
  }
  // A wait for input: nothing can change before the next event, so the clock
  // jumps to it, past `until`; the real clock wakes up by then. Past `until`,
  // the events wait for the next wait, at this same moment: the machine first
  // records what fell due meanwhile (a beep's end), so that a snapshot has it.
  if (RunDueEvents()) return;
  const Event* next = events_->Next();
  if (next == nullptr) throw StopRun{StopRun::Why::InputSpent, 0, {}};
  Nanos to = next->at;
  if (options_.realTime || options_.replay) to = std::min(to, request.until);
  AdvanceTo(std::min(to, options_.timeLimit));
  CheckTimeLimit();
  if (now_ <= request.until) RunDueEvents();
}

}  // namespace pc::headless
