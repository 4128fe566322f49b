// The offering side's door over TCP: the listening socket and every caller
// greeted at once, each with its own patience, so that a silent caller
// holds nobody up and a stranger's wrong codes count against the
// stranger's own address only. Before the match it finds the player (the
// one with the code and the same program); during it, it tells any other
// player the match is under way. One descriptor, an epoll set of the
// listener, the callers and the match's own socket, wakes a host sleeping
// on it for any of them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/session/door.h"
#include "host/session/greeting.h"
#include "host/session/tcp_transport.h"

namespace pc::session {

class TcpDoor final : public Door {
 public:
  // Listens on `port` (0: one the system picks) for players greeting with
  // `code` and a Hello like `mine`. Nullptr with why when it cannot.
  // `scan`: the folder shared with the player (Greeting::FolderScan).
  static std::unique_ptr<TcpDoor> Open(std::uint16_t port, const protocol::Hello& mine, std::string code,
                                       Greeting::FolderScan scan, std::string& why);
  ~TcpDoor() override;
  TcpDoor(const TcpDoor&) = delete;
  TcpDoor& operator=(const TcpDoor&) = delete;

  std::uint16_t Port() const { return listener_->Port(); }

  // How long a caller may take to greet; how many wrong codes one address
  // may send before the door answers it no more; how many callers it
  // greets at once, from one address and from all.
  static constexpr Nanos Patience = 5 * NanosPerSecond;
  static constexpr int WrongCodesAllowed = 10;
  static constexpr std::size_t MaxCallersFromOne = 4, MaxCallers = 32;

  struct Player {
    std::unique_ptr<TcpTransport> transport;
    protocol::Decoder decoder;
    Greeted greeted;
    std::string from;
  };
  // Greets callers for at most `wait` of real time; the player once one is
  // accepted. What became of each other caller is added to `said` ("turned
  // away 192.0.2.7: a wrong code"). False with why when the socket failed.
  bool NextPlayer(Nanos wait, std::optional<Player>& player, std::vector<std::string>& said, std::string& why);
  // The match is under way over the socket `match`, from `folder`: from
  // here on a player with the code hears so, a watcher gets that folder,
  // and `match` wakes the door's descriptor too.
  void UnderWay(int match, std::shared_ptr<const FolderSnapshot> folder);

  void Pump() override;
  int Descriptor() const override { return epoll_; }
  std::vector<WatcherLink> TakeWatchers() override { return std::exchange(watchers_, {}); }
  // Players told the match is under way.
  int ToldBusy() const { return toldBusy_; }

 private:
  struct Caller {
    std::unique_ptr<TcpTransport> transport;
    protocol::Decoder decoder;
    Greeting greeting;
    std::string from;
  };
  TcpDoor(std::unique_ptr<TcpListener> listener, int epoll, const protocol::Hello& mine, std::string code,
          Greeting::FolderScan scan);
  void Admit(std::vector<std::string>* said);
  std::unique_ptr<TcpListener> listener_;
  int epoll_;
  protocol::Hello mine_;
  std::string code_;
  Greeting::FolderScan scan_;
  bool underWay_ = false;
  int toldBusy_ = 0;
  std::vector<std::unique_ptr<Caller>> callers_;
  std::vector<WatcherLink> watchers_;
  std::map<std::string, int> wrongCodes_;
};

}  // namespace pc::session
