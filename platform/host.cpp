/*
 * Sleeps until a descriptor has input or hangs up.
 */
#include "platform/host.h"

#include <poll.h>

#include <cerrno>

namespace pc {

void Host::WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // An interrupting signal restarts the wait; other errors end it.
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace pc
