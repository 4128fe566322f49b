#include "host/common/console_input.h"

#include <termios.h>
#include <unistd.h>

namespace pc::common {

bool StandardInputIsConsole() {
  if (::isatty(STDIN_FILENO) == 0) return false;
  // The controlling terminal is the one whose session is ours: a terminal
  // of somebody else's, redirected in, is read as a file.
  const pid_t session = ::tcgetsid(STDIN_FILENO);
  return session >= 0 && session == ::getsid(0);
}

}  // namespace pc::common
