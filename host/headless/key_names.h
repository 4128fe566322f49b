// The names the script language and logs give the keys: "F2", "Enter",
// "Left", "A", "1", "KP5", punctuation by name ("Minus", "Period"), with a
// few common aliases ("Escape", "PageDown", "-"). Lookup ignores case.
#pragma once
#include <string_view>

#include "platform/host_keys.h"

namespace pc::headless {

// The key's one name; empty for None.
std::string_view HostKeyName(HostKey key);
// The key a name or alias names; None for anything else.
HostKey HostKeyFromName(std::string_view name);
// "Ctrl+Alt+F2": the key and its modifiers (Ctrl or Control, Alt, Shift);
// None when a part is unknown.
HostKey ParseKeyCombination(std::string_view name, Mods& mods);

}  // namespace pc::headless
