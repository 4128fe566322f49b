// Where others come to a match in progress, on the side that offered it: a
// player who comes late hears that the match is under way. The match pumps
// it as it pumps its link, and a host sleeping on the match's descriptor
// wakes for whoever knocks (tcp_door.h has the native door; a page's comes
// on the page's event loop).
#pragma once

namespace pc::session {

class Door {
 public:
  virtual ~Door() = default;
  // Answers whoever came since the last call.
  virtual void Pump() = 0;
  // Readable when someone knocks or the match's own transport has bytes (it
  // takes the place of the transport's descriptor); -1 for none.
  virtual int Descriptor() const = 0;
};

}  // namespace pc::session
