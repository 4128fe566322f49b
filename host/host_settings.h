// The hosts' settings in the environment, checked before any host starts:
// PCHOST and every PCHOST_* variable with a list of values. A value outside
// its list stops the program with one message that names the setting and its
// values (exit code 125), instead of being taken for the default. An empty
// value is no setting. (PCHOST_PEER is checked where the match is met,
// host/session; PCHOST_RECORD takes any file name.)
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pc {

// A variable's value, empty when it is not set.
using SettingsEnvironment = std::function<std::string_view(const char* name)>;

// The message for the first setting outside its list, such as
// "PCHOST_AUDIO must be on or off, not 'maybe'"; empty when all are good.
std::string CheckHostSettings(const SettingsEnvironment& env);
// The same for this process's environment.
std::string CheckHostSettingsFromEnvironment();

}  // namespace pc
