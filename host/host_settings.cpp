/*
 * Looks up each variable in a fixed table and tests its value with that row's predicate. The
 * lookup is passed in, so the same loop serves the process environment or a substitute one. Rows
 * are tried in table order, and the first bad value ends the check with its message.
 */
#include "host/host_settings.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "host/common/machine_speed.h"

namespace pc {
namespace {

struct Setting {
  const char* name;
  const char* values;  // as the message says them
  std::function<bool(std::string_view)> good;
};

// The predicate owns its list of views but not their characters, so the words must outlive it, as
// string literals do. The match is exact: "on" passes, "On" does not.
std::function<bool(std::string_view)> OneOf(std::initializer_list<std::string_view> list) {
  return [words = std::vector<std::string_view>(list)](std::string_view value) {
    return std::find(words.begin(), words.end(), value) != words.end();
  };
}

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> settings = {
      {"PCHOST", "headless, terminal or window", OneOf({"headless", "terminal", "window"})},
      // 24bit is truecolor's other name, as COLORTERM has both.
      {"PCHOST_COLORS", "palette, truecolor or 16", OneOf({"palette", "truecolor", "24bit", "16"})},
      {"PCHOST_GRAPHICS", "kitty, sixel, blocks, sextants, quadrants or halfblocks",
       OneOf({"kitty", "sixel", "blocks", "sextants", "quadrants", "halfblocks"})},
      {"PCHOST_AUDIO", "on or off", OneOf({"on", "off"})},
      {"PCHOST_SPEED", "a factor above 0 (such as 8 or 0.5) or max",
       [](std::string_view value) { return common::ParseSpeed(value).has_value(); }},
  };
  return settings;
}

}  // namespace

std::string CheckHostSettings(const SettingsEnvironment& env) {
  for (const Setting& s : Settings()) {
    std::string_view value = env(s.name);
    if (!value.empty() && !s.good(value)) {
      return std::string(s.name) + " must be " + s.values + ", not '" + std::string(value) + "'";
    }
  }
  return {};
}

std::string CheckHostSettingsFromEnvironment() {
  return CheckHostSettings([](const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // view, which the check skips.
    return value != nullptr ? std::string_view(value) : std::string_view();
  });
}

}  // namespace pc
