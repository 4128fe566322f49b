/*
 * Translates between key codes and their script names. One table, indexed by the key's number,
 * serves both directions; a second adds other spellings and symbols for reading only. A
 * combination is taken apart from the left, one modifier at each plus sign, and what remains goes
 * through the plain name lookup.
 */
#include "host/headless/key_names.h"

#include <array>
#include <cctype>
#include <string>

namespace pc::headless {
namespace {

// The order must match HostKey's, since the position is the key's value. A name too few leaves an
// empty string at the end, and one too many does not compile.
constexpr std::array<std::string_view, static_cast<std::size_t>(HostKey::Count)> Names{
    "",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
    "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Space", "Enter", "Esc", "Tab", "Backspace",
    "Minus", "Equals", "LeftBracket", "RightBracket", "Backslash", "Semicolon", "Apostrophe",
    "Grave", "Comma", "Period", "Slash",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del",
    "KP0", "KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7", "KP8", "KP9",
    "KPPeriod", "KPDivide", "KPMultiply", "KPMinus", "KPPlus", "KPEnter",
};

struct Alias {
  std::string_view name;
  HostKey key;
};

constexpr std::array<Alias, 30> Aliases{{
    {"Escape", HostKey::Escape},        {"Return", HostKey::Enter},
    {"PageUp", HostKey::PageUp},        {"PageDown", HostKey::PageDown},
    {"PgDown", HostKey::PageDown},      {"Insert", HostKey::Insert},
    {"Delete", HostKey::Delete},        {"Equal", HostKey::Equals},
    {"Quote", HostKey::Apostrophe},     {"Backquote", HostKey::Grave},
    {"Dot", HostKey::Period},           {"KPDel", HostKey::KeypadPeriod},
    {"KP.", HostKey::KeypadPeriod},     {"KP/", HostKey::KeypadDivide},
    {"KP*", HostKey::KeypadMultiply},   {"KP-", HostKey::KeypadMinus},
    {"KP+", HostKey::KeypadPlus},       {"Spacebar", HostKey::Space},
    {"-", HostKey::Minus},              {"=", HostKey::Equals},
    {"[", HostKey::LeftBracket},        {"]", HostKey::RightBracket},
    {"\\", HostKey::Backslash},         {";", HostKey::Semicolon},
    {"'", HostKey::Apostrophe},         {"`", HostKey::Grave},
    {",", HostKey::Comma},              {".", HostKey::Period},
    {"/", HostKey::Slash},              {"BS", HostKey::Backspace},
}};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view HostKeyName(HostKey key) {
  auto i = static_cast<std::size_t>(key);
  return i < Names.size() ? Names[i] : std::string_view{};
}

HostKey HostKeyFromName(std::string_view name) {
  if (name.empty()) return HostKey::None;
  // Starts past the empty entry at 0, which stands for no key.
  for (std::size_t i = 1; i < Names.size(); ++i) {
    if (SameName(Names[i], name)) return static_cast<HostKey>(i);
  }
  for (const Alias& a : Aliases) {
    if (SameName(a.name, name)) return a.key;
  }
  // "Keypad5" for "KP5" and the like.
  constexpr std::string_view LongPrefix = "keypad";
  // The name must be longer than the prefix, so a bare "keypad" is no key. "KeypadEnter" becomes
  // "KPEnter" and "Keypad/" becomes "KP/", an alias. The recursion goes one level deep, as the new
  // name begins with "KP" and cannot match the prefix again.
  if (name.size() > LongPrefix.size() && SameName(name.substr(0, LongPrefix.size()), LongPrefix)) {
    std::string shortName = "KP";
    shortName += name.substr(LongPrefix.size());
    return HostKeyFromName(shortName);
  }
  return HostKey::None;
}

HostKey ParseKeyCombination(std::string_view name, Mods& mods) {
  // Cleared first, so the caller's old value does not leak in. When None is returned, mods may
  // still hold the modifiers read before the unknown part.
  mods = ModNone;
  for (;;) {
    std::size_t plus = name.find('+');
    // A plus in last place belongs to the key's name. "Ctrl+KP+" loses "Ctrl+" in the first round;
    // then the plus in "KP+" is last, the loop ends, and the alias gives KeypadPlus.
    if (plus == std::string_view::npos || plus + 1 == name.size()) break;
    std::string_view mod = name.substr(0, plus);
    if (SameName(mod, "ctrl") || SameName(mod, "control")) {
      mods |= ModCtrl;
    } else if (SameName(mod, "alt")) {
      mods |= ModAlt;
    } else if (SameName(mod, "shift")) {
      mods |= ModShift;
    } else {
      return HostKey::None;
    }
    name.remove_prefix(plus + 1);
  }
  return HostKeyFromName(name);
}

}  // namespace pc::headless
