// Where others come to a match in progress, on the side that offered it: a
// player who comes late hears that the match is under way, a watcher is
// let in (watchers.h feeds it the match). The match pumps
// it as it pumps its link, and a host sleeping on the match's descriptor
// wakes for whoever knocks (tcp_door.h has the native door; a page's comes
// on the page's event loop).
#pragma once
#include <memory>
#include <vector>

#include "host/session/protocol.h"
#include "host/session/transport.h"

namespace pc::session {

// A watcher let in: its link, and what decodes what it says.
struct WatcherLink {
  std::unique_ptr<Transport> transport;
  protocol::Decoder decoder;
};

class Door {
 public:
  virtual ~Door() = default;
  // Answers whoever came since the last call.
  virtual void Pump() = 0;
  // Readable when someone knocks or the match's own transport has bytes (it
  // takes the place of the transport's descriptor); -1 for none.
  virtual int Descriptor() const = 0;
  // The watchers let in since the last call.
  virtual std::vector<WatcherLink> TakeWatchers() { return {}; }
};

}  // namespace pc::session
