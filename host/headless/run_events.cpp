/*
 * Hands a run's events out in order of time, from one script in memory or from two sources merged.
 * The merged source looks at the head of both, gives the earlier and remembers which source it
 * came from, so that Pop takes it from the right one. When both have run dry it may add one last
 * event of its own, and after that it stays empty.
 */
#include "host/headless/run_events.h"

#include <algorithm>
#include <cstdint>

namespace pc::headless {
namespace {

class ScriptEvents final : public EventSource {
 public:
  explicit ScriptEvents(Script script) : script_(std::move(script)) {
    // The sort has to be stable: at pace 0 a click's press and release share one moment, and
    // swapping them would leave the button down.
    std::stable_sort(script_.events.begin(), script_.events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
  }
  Event* Next() override { return next_ < script_.events.size() ? &script_.events[next_] : nullptr; }
  void Pop() override { ++next_; }
  Nanos EndTime() const override { return script_.cursor; }

 private:
  Script script_;
  std::size_t next_ = 0;
};

class MergedEvents final : public EventSource {
 public:
  MergedEvents(std::shared_ptr<EventSource> script, std::unique_ptr<EventSource> more)
      : script_(std::move(script)), more_(std::move(more)) {}

  Event* Next() override {
    from_ = nullptr;
    if (state_ != State::Events) return state_ == State::Mark ? &mark_ : nullptr;
    Event* a = script_->Next();
    Event* b = more_->Next();
    if (a != nullptr && (b == nullptr || a->at <= b->at)) {
      from_ = script_.get();
      return a;
    }
    if (b != nullptr) {
      from_ = more_.get();
      return b;
    }
    // EndTime is final only when the script has no event left, so it is asked here and not sooner.
    // A lone key at 0 leaves the script's time at 20 ms by the default pace: 20 > 0, so a mark
    // follows at 20 ms.
    if (script_->EndTime() <= last_) {
      state_ = State::Done;
      return nullptr;
    }
    state_ = State::Mark;
    mark_.type = Event::Type::Call;
    mark_.at = script_->EndTime();
    return &mark_;
  }
  void Pop() override {
    // Asking Next again sets from_ afresh, so Pop works without a Next before it; the heads have
    // not moved, so it is the same event.
    Event* e = Next();
    if (e == nullptr) return;
    if (from_ == nullptr) {
      state_ = State::Done;  // the mark
      return;
    }
    // The moment is read before the source's own Pop, after which e is no longer valid.
    last_ = std::max(last_, e->at);
    from_->Pop();
  }
  Nanos EndTime() const override { return script_->EndTime(); }

 private:
  enum class State : std::uint8_t { Events, Mark, Done };
  std::shared_ptr<EventSource> script_;
  std::unique_ptr<EventSource> more_;
  EventSource* from_ = nullptr;  // where the event Next gave came from
  Nanos last_ = 0;               // the latest event's moment so far
  State state_ = State::Events;
  Event mark_;
};

}  // namespace

std::unique_ptr<EventSource> EventsOf(Script script) { return std::make_unique<ScriptEvents>(std::move(script)); }

std::unique_ptr<EventSource> RunEvents(std::shared_ptr<EventSource> script, Script more) {
  return RunEvents(std::move(script), EventsOf(std::move(more)));
}

std::unique_ptr<EventSource> RunEvents(std::shared_ptr<EventSource> script, std::unique_ptr<EventSource> more) {
  return std::make_unique<MergedEvents>(std::move(script), std::move(more));
}

}  // namespace pc::headless
