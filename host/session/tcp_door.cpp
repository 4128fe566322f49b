/*
 * Accepts TCP connections, runs a greeting on each side by side, and hands on the sockets whose
 * greeting ends well. NextPlayer is the loop before a match and sleeps on the epoll set; after
 * UnderWay, Pump does the same work without sleeping, for a host that sleeps on the set itself.
 * Both first let Admit turn waiting connections into callers, then step the callers. A finished
 * caller leaves the list: its transport and decoder move on together to a player or a watcher, or
 * its socket closes with it.
 */
#include "host/session/tcp_door.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/session/match_link.h"

namespace pc::session {
namespace {

using Clock = std::chrono::steady_clock;

// Level-triggered, so a descriptor with bytes left unread wakes the next epoll_wait again. A
// closed transport gives -1 and is passed over.
void Watch(int epoll, int fd) {
  if (fd < 0) return;
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = fd;
  epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
}

}  // namespace

std::unique_ptr<TcpDoor> TcpDoor::Open(std::uint16_t port, const protocol::Hello& mine, std::string code,
                                       Greeting::FolderScan scan, std::string& why) {
  std::unique_ptr<TcpListener> listener = TcpListener::Open(port, why);
  if (!listener) return nullptr;
  int epoll = epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) {
    why = "no epoll set for the match's socket";
    return nullptr;
  }
  return std::unique_ptr<TcpDoor>(new TcpDoor(std::move(listener), epoll, mine, std::move(code), std::move(scan)));
}

TcpDoor::TcpDoor(std::unique_ptr<TcpListener> listener, int epoll, const protocol::Hello& mine, std::string code,
                 Greeting::FolderScan scan)
    : listener_(std::move(listener)), epoll_(epoll), mine_(mine), code_(std::move(code)), scan_(std::move(scan)) {
  Watch(epoll_, listener_->Descriptor());
}

TcpDoor::~TcpDoor() {
  callers_.clear();
  ::close(epoll_);
}

// Takes the connections that wait: each greeted by itself, but none from an
// address that sent too many wrong codes, and no more at once than the bounds.
void TcpDoor::Admit(std::vector<std::string>* said) {
  for (;;) {
    std::string from;
    std::unique_ptr<TcpTransport> t = listener_->TryAccept(from);
    if (!t) return;
    const auto fromThere = static_cast<std::size_t>(
        std::count_if(callers_.begin(), callers_.end(), [&](const auto& c) { return c->from == from; }));
    std::string refused;
    // Counts greetings that ended in a wrong code: after the tenth, the next connection from that
    // address is refused before it is greeted.
    if (wrongCodes_[from] >= WrongCodesAllowed) {
      refused = "too many wrong codes from there";
    } else if (fromThere >= MaxCallersFromOne || callers_.size() >= MaxCallers) {
      refused = "too many callers at once";
    }
    if (!refused.empty()) {
      if (said != nullptr) said->push_back("turned away " + from + ": " + refused);
      continue;  // closed as it goes
    }
    auto caller = std::make_unique<Caller>(
        Caller{std::move(t), protocol::Decoder{}, Greeting(mine_, code_, MatchStep, Patience, Clock::now(), scan_), from});
    if (underWay_) caller->greeting.AnswerBusy();
    Watch(epoll_, caller->transport->Descriptor());
    callers_.push_back(std::move(caller));
  }
}

bool TcpDoor::NextPlayer(Nanos wait, std::optional<Player>& player, std::vector<std::string>& said,
                         std::string& why) {
  Clock::time_point until = Clock::now() + std::chrono::nanoseconds(wait);
  for (;;) {
    Clock::time_point now = Clock::now();
    Clock::time_point wake = until;
    for (const auto& c : callers_) {
      wake = std::min(wake, c->greeting.Deadline());
      // A folder on its way goes on as the socket takes it.
      if (c->greeting.Sending()) wake = std::min(wake, now + std::chrono::milliseconds(5));
    }
    // The cast cuts to whole milliseconds, so one is added to sleep past the moment and not spin
    // just before it: 4.6 ms left sleeps 5. A deadline 2.5 ms gone gives -1, which the clamp makes
    // 0.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
    epoll_event events[16];
    if (epoll_wait(epoll_, events, 16, static_cast<int>(std::clamp<long long>(ms, 0, 60'000))) < 0 && errno != EINTR) {
      why = "the match's socket failed";
      return false;
    }
    // Which descriptor woke it is not looked at: a deadline can pass with no bytes coming, so the
    // callers are stepped after any wake.
    Admit(&said);
    now = Clock::now();
    for (auto it = callers_.begin(); it != callers_.end();) {
      Caller& c = **it;
      if (!c.greeting.Step(*c.transport, c.decoder, now)) {
        ++it;
        continue;
      }
      const Greeted& g = c.greeting.Result();
      if (g.accepted) {
        player = Player{std::move(c.transport), std::move(c.decoder), g, c.from};
        callers_.erase(it);
        return true;
      }
      if (g.wrongCode) ++wrongCodes_[c.from];
      said.push_back("turned away " + c.from + ": " + g.why);
      it = callers_.erase(it);
    }
    // Tested last, so a wait of 0 still makes one full pass. Running out of time is true with no
    // player.
    if (Clock::now() >= until) return true;
  }
}

void TcpDoor::UnderWay(int match, std::shared_ptr<const FolderSnapshot> folder) {
  underWay_ = true;
  // Watchers follow the match from its start, and so from its folder then.
  scan_ = [folder](std::string&) { return folder; };
  for (const auto& c : callers_) c->greeting.AnswerBusy();
  Watch(epoll_, match);
}

void TcpDoor::Pump() {
  Admit(nullptr);
  Clock::time_point now = Clock::now();
  std::erase_if(callers_, [&](const std::unique_ptr<Caller>& c) {
    if (!c->greeting.Step(*c->transport, c->decoder, now)) return false;
    const Greeted& g = c->greeting.Result();
    // The socket lives on with the watcher, so it must leave the set by hand; one that closes
    // drops out by itself.
    if (g.watcher) {
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c->transport->Descriptor(), nullptr);
      watchers_.push_back({std::move(c->transport), std::move(c->decoder)});
    }
    // Told by how the greeting's reason begins, so the two wordings must change together.
    if (g.why.starts_with("told the match")) ++toldBusy_;
    return true;
  });
}

}  // namespace pc::session
