#include <optional>
#include <string>

#include "host/launch.h"
#include "platform/cp437.h"

namespace pc {

std::string DosArgument(std::string_view hostArgument) {
  // A command line arrives in UTF-8; the program sees CP437. A character CP437
  // lacks leaves the argument as it came.
  std::optional<std::string> cp437 = Utf8ToCp437(hostArgument);
  return cp437 ? *cp437 : std::string(hostArgument);
}

}  // namespace pc
