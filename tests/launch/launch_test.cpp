// The launcher as a user meets it: every host setting outside its values
// refused alike before any host starts, and --version answered by the host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/terminal/terminal_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

using Env = std::map<std::string, std::string>;

// The variables as the settings' readers take them.
auto Lookup(const Env& env) {
  return [&env](const char* name) {
    auto it = env.find(name);
    return it != env.end() ? std::string_view(it->second) : std::string_view();
  };
}

std::string Check(const Env& env) { return pc::CheckHostSettings(Lookup(env)); }

TEST(HostSettings, AValueOutsideItsListIsNamedWithItsValues) {
  struct Case {
    Env env;
    std::string says;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"PCHOST", "terminal"}, {"PCHOST_COLORS", "16"}, {"PCHOST_GRAPHICS", "sixel"}, {"PCHOST_AUDIO", "off"},
        {"PCHOST_SPEED", "0.5"}},
       ""},
      {{{"PCHOST_SPEED", "max"}, {"PCHOST_COLORS", "24bit"}}, ""},
      // An empty value is no setting, as for PCHOST itself.
      {{{"PCHOST", ""}, {"PCHOST_SPEED", ""}, {"PCHOST_AUDIO", ""}}, ""},
      {{{"PCHOST", "bogus"}}, "PCHOST must be headless, terminal or window, not 'bogus'"},
      {{{"PCHOST_SPEED", "fast"}}, "PCHOST_SPEED must be a factor above 0 (such as 8 or 0.5) or max, not 'fast'"},
      {{{"PCHOST_SPEED", "0"}}, "PCHOST_SPEED must be a factor above 0 (such as 8 or 0.5) or max, not '0'"},
      {{{"PCHOST_SPEED", "-8"}}, "PCHOST_SPEED must be a factor above 0 (such as 8 or 0.5) or max, not '-8'"},
      {{{"PCHOST_COLORS", "foo"}}, "PCHOST_COLORS must be palette, truecolor or 16, not 'foo'"},
      {{{"PCHOST_GRAPHICS", "foo"}},
       "PCHOST_GRAPHICS must be kitty, sixel, blocks, sextants, quadrants or halfblocks, not 'foo'"},
      {{{"PCHOST_AUDIO", "maybe"}}, "PCHOST_AUDIO must be on or off, not 'maybe'"},
      // Case counts, as the hosts read the values.
      {{{"PCHOST_AUDIO", "ON"}}, "PCHOST_AUDIO must be on or off, not 'ON'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& [k, v] : c.env) line += k + "=" + v + " ";
    EXPECT_EQ(Check(c.env), c.says) << line;
  }
}

// What the check lets through is what the terminal host takes as chosen,
// never its default.
TEST(HostSettings, EveryValueTheCheckTakesTheTerminalTakes) {
  for (const char* value : {"kitty", "sixel", "blocks", "sextants", "quadrants", "halfblocks"}) {
    Env env{{"TERM", "xterm"}, {"PCHOST_GRAPHICS", value}};
    ASSERT_EQ(Check(env), "") << value;
    auto s = pc::terminal::SettingsFrom(Lookup(env));
    EXPECT_NE(s.graphics, pc::terminal::GraphicsChoice::Auto) << value;
  }
  for (const char* value : {"palette", "truecolor", "24bit", "16"}) {
    // TERM=dumb: the terminal's own default would be its 16 colours.
    Env env{{"TERM", "dumb"}, {"PCHOST_COLORS", value}};
    ASSERT_EQ(Check(env), "") << value;
    auto s = pc::terminal::SettingsFrom(Lookup(env));
    EXPECT_EQ(s.colors == pc::terminal::ColorMode::Ansi16, std::string(value) == "16") << value;
  }
}

// The real program: one line on standard error, exit code 125, and no
// terminal touched (standard input and output are no terminal here).
TEST(Launch, ABadSettingStopsTheProgramBeforeAnyHost) {
  for (const char* setting : {"PCHOST_SPEED=fast", "PCHOST_COLORS=foo", "PCHOST_GRAPHICS=foo", "PCHOST_AUDIO=maybe"}) {
    std::string text(setting);
    std::string name = text.substr(0, text.find('='));
    ASSERT_EQ(setenv(name.c_str(), text.substr(text.find('=') + 1).c_str(), 1), 0);
    test_support::ChildResult r = test_support::RunChild(PC_GYFEDIT, {});
    unsetenv(name.c_str());
    EXPECT_EQ(r.exitCode, 125) << setting;
    EXPECT_EQ(r.out, "") << setting;
    EXPECT_EQ(r.err.rfind("gyfedit: " + name + " must be ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Launch, VersionIsTheHostsAnswerAndOnlyAlone) {
  test_support::ChildResult r = test_support::RunChild(PC_DROX, {"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("drox ") + PC_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  // With anything beside it, it is one of the program's arguments, which
  // gyfedit ignores: the editor runs (to its first wait, headless).
  ASSERT_EQ(setenv("PCHOST", "headless", 1), 0);
  r = test_support::RunChild(PC_GYFEDIT, {"--version", "x"});
  unsetenv("PCHOST");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

// The window lives in a module beside the programs (lib/dospc/): a program
// without it, or with a broken one, says why there is no window in one
// line, as without a display.
TEST(Launch, AWindowWithoutItsModuleSaysWhy) {
  namespace fs = std::filesystem;
  test_support::ScratchDir scratch(false, "launch_module");
  const fs::path bin = scratch.path() / "bin", modules = scratch.path() / "lib" / "dospc";
  fs::create_directories(bin);
  fs::create_directories(modules);
  fs::copy_file(PC_GYFEDIT, bin / "gyfedit");
  const fs::path module = modules / "window-host.so";
  ASSERT_EQ(setenv("PCHOST", "window", 1), 0);
  ASSERT_EQ(setenv("DISPLAY", ":99", 1), 0);
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no module at all
    std::string says;
  };
  const Case cases[] = {
      {"missing", nullptr, "the window and sound module is not installed (no " + module.string() + ")"},
      {"broken", "not a module", "the window and sound module cannot be loaded: " + module.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.contents != nullptr) std::ofstream(module) << c.contents;
    test_support::ChildResult r = test_support::RunChild((bin / "gyfedit").string(), {});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("gyfedit: PCHOST=window: " + c.says, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  unsetenv("PCHOST");
  unsetenv("DISPLAY");
}

}  // namespace
