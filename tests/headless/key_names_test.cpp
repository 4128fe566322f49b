// The script language's key names: one name a key, case-insensitive lookup
// and the aliases.
#include "host/headless/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using pc::HostKey;
using K = HostKey;

// Checks the key name table in both directions and then the looser spellings that lookup takes.
// The first test walks the key values and feeds each name from HostKeyName back to
// HostKeyFromName. The second gives hand-picked spellings to HostKeyFromName alone, where K::None
// stands for no match.
TEST(KeyNames, EveryKeyHasOneNameThatReadsBack) {
  std::set<std::string> seen;
  EXPECT_EQ(pc::headless::HostKeyName(K::None), "");
  // The walk starts at 1 because None has an empty name, and it needs every value below Count to
  // be a named key.
  for (int k = 1; k < static_cast<int>(K::Count); ++k) {
    auto key = static_cast<HostKey>(k);
    std::string name(pc::headless::HostKeyName(key));
    ASSERT_FALSE(name.empty()) << k;
    // The second member is false when an earlier key already used this name.
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_EQ(pc::headless::HostKeyFromName(name), key) << name;
  }
}

TEST(KeyNames, LookupIgnoresCaseAndKnowsCommonAliases) {
  struct Case {
    const char* name;
    HostKey key;
  } cases[] = {
      {"f2", K::F2},           {"ENTER", K::Enter},       {"esc", K::Escape},
      {"Escape", K::Escape},   {"Return", K::Enter},      {"pageup", K::PageUp},
      {"PgDn", K::PageDown},   {"PageDown", K::PageDown}, {"Insert", K::Insert},
      {"delete", K::Delete},   {"Del", K::Delete},        {"kp5", K::Keypad5},
      {"Keypad5", K::Keypad5}, {"KPEnter", K::KeypadEnter}, {"KP+", K::KeypadPlus},
      {"a", K::A},             {"Minus", K::Minus},       {"-", K::Minus},
      {"Space", K::Space},     {"backspace", K::Backspace}, {"1", K::Digit1},
      {"", K::None},           {"F13", K::None},          {"Ctrl", K::None},
      {"KP", K::None},         {"Keypad", K::None},       {"AA", K::None},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::headless::HostKeyFromName(c.name), c.key) << c.name;
}

}  // namespace
