// The terminal host's settings from the environment: the platform's own
// variables first, then what the terminal and the session say of themselves.
#include "host/terminal/terminal_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pc::terminal {
namespace {

// Runs SettingsFrom on a map in place of the process environment, so the results do not depend on
// the shell that starts the tests. The lookup gives an empty view for a name that is not in the
// map, and otherwise a view into the map's own string, which therefore has to live through the
// call. The tests then compare single fields, either one by one or through tables of variables and
// expected values.
TerminalSettings From(const std::map<std::string, std::string>& vars) {
  return SettingsFrom([&](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string_view() : std::string_view(it->second);
  });
}

TEST(TerminalSettings, ColoursFromTheVariableOrWhatTheTerminalIs) {
  // The pairs of cases show the precedence. COLORTERM lifts xterm-256color from Ansi16 to Palette,
  // but under tmux or with STY set only to TrueColor. TERM=linux stays at Ansi16 in spite of
  // COLORTERM, and PCHOST_COLORS overrides what the terminal would get, even downwards as with
  // xterm-kitty and 16.
  struct Case {
    std::map<std::string, std::string> vars;
    // For VTE the version number decides: 6003 gives Palette, 3405 stays at Ansi16.
    ColorMode colors;
  } cases[] = {
      {{{"TERM", "xterm-256color"}}, ColorMode::Ansi16},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, ColorMode::Palette},
      {{{"TERM", "xterm-kitty"}}, ColorMode::Palette},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "6003"}}, ColorMode::Palette},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "3405"}}, ColorMode::Ansi16},
      {{{"TERM", "tmux-256color"}, {"COLORTERM", "truecolor"}}, ColorMode::TrueColor},
      {{{"TERM", "xterm"}, {"COLORTERM", "24bit"}, {"STY", "1.pts"}}, ColorMode::TrueColor},
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}}, ColorMode::Ansi16},
      {{{"TERM", "xterm"}, {"PCHOST_COLORS", "truecolor"}}, ColorMode::TrueColor},
      {{{"TERM", "xterm"}, {"PCHOST_COLORS", "palette"}}, ColorMode::Palette},
      {{{"TERM", "xterm-kitty"}, {"PCHOST_COLORS", "16"}}, ColorMode::Ansi16},
  };
  for (const Case& c : cases) {
    std::string vars;
    // Joins the variables into a label, so that a failure names the case it came from.
    for (const auto& [name, value] : c.vars) vars += name + "=" + value + " ";
    EXPECT_EQ(From(c.vars).colors, c.colors) << vars;
  }
}

TEST(TerminalSettings, GraphicsAudioAndTheTerminalsKind) {
  // The baseline: TERM alone, with no session or platform variable, leaves sound on and sets none
  // of the special kinds.
  TerminalSettings plain = From({{"TERM", "xterm"}});
  EXPECT_EQ(plain.graphics, GraphicsChoice::Auto);
  EXPECT_TRUE(plain.audio);
  EXPECT_FALSE(plain.linuxConsole || plain.dumb);

  // A value that is not recognised counts as no choice and gives Auto; it is not an error.
  EXPECT_EQ(From({{"PCHOST_GRAPHICS", "gif"}}).graphics, GraphicsChoice::Auto);

  // Over SSH the speaker stays silent unless asked for.
  EXPECT_FALSE(From({{"PCHOST_AUDIO", "off"}}).audio);
  // Either SSH variable is enough by itself to silence the speaker, and PCHOST_AUDIO=on outranks
  // it.
  EXPECT_FALSE(From({{"SSH_CONNECTION", "10.0.0.1 5 10.0.0.2 22"}}).audio);
  EXPECT_FALSE(From({{"SSH_TTY", "/dev/pts/3"}}).audio);
  EXPECT_TRUE(From({{"SSH_TTY", "/dev/pts/3"}, {"PCHOST_AUDIO", "on"}}).audio);

  EXPECT_TRUE(From({{"TERM", "linux"}}).linuxConsole);
  // Three independent signs of a multiplexer: the name in TERM, TMUX, or STY. The last two count
  // even where TERM claims a plain xterm.
  EXPECT_TRUE(From({{"TERM", "screen-256color"}}).multiplexer);
  EXPECT_TRUE(From({{"TERM", "xterm"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}).multiplexer);
  EXPECT_TRUE(From({{"TERM", "xterm"}, {"STY", "1.pts-0"}}).multiplexer);
  EXPECT_FALSE(plain.multiplexer);
  EXPECT_TRUE(From({{"TERM", "dumb"}}).dumb);
}

TEST(TerminalSettings, GraphicsFromTheVariableOrWhatTheTerminalDraws) {
  // The two results are separate. The block glyphs are settled even when graphics is Auto, Kitty
  // or Sixel: xterm with sixel still gets quadrants.
  struct Case {
    std::map<std::string, std::string> vars;
    GraphicsChoice graphics;
    // The value "blocks" fixes the method but leaves the glyphs to the terminal, so foot keeps its
    // sextants. A named glyph set wins over the terminal's, as quadrants do on xterm-kitty.
    BlockGlyphs blocks;
  } cases[] = {
      // Sextants where the terminal draws them itself, quadrants elsewhere.
      {{{"TERM", "xterm-256color"}}, GraphicsChoice::Auto, BlockGlyphs::Quadrants},
      {{{"TERM", "xterm-kitty"}}, GraphicsChoice::Auto, BlockGlyphs::Sextants},
      {{{"TERM", "foot"}}, GraphicsChoice::Auto, BlockGlyphs::Sextants},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}}, GraphicsChoice::Auto, BlockGlyphs::Sextants},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}}, GraphicsChoice::Auto, BlockGlyphs::Sextants},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "6003"}}, GraphicsChoice::Auto, BlockGlyphs::Quadrants},
      {{{"TERM", "xterm-256color"}, {"KONSOLE_VERSION", "221203"}}, GraphicsChoice::Auto, BlockGlyphs::Quadrants},
      {{{"TERM", "linux"}}, GraphicsChoice::Auto, BlockGlyphs::HalfBlocks},
      // In a multiplexer the terminal outside draws, known by its variables.
      {{{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, GraphicsChoice::Auto, BlockGlyphs::Quadrants},
      {{{"TERM", "tmux-256color"}, {"KITTY_WINDOW_ID", "1"}}, GraphicsChoice::Auto, BlockGlyphs::Sextants},
      // The variable decides.
      {{{"TERM", "xterm-kitty"}, {"PCHOST_GRAPHICS", "quadrants"}}, GraphicsChoice::Blocks, BlockGlyphs::Quadrants},
      {{{"TERM", "xterm"}, {"PCHOST_GRAPHICS", "sextants"}}, GraphicsChoice::Blocks, BlockGlyphs::Sextants},
      {{{"TERM", "xterm"}, {"PCHOST_GRAPHICS", "halfblocks"}}, GraphicsChoice::Blocks, BlockGlyphs::HalfBlocks},
      {{{"TERM", "foot"}, {"PCHOST_GRAPHICS", "blocks"}}, GraphicsChoice::Blocks, BlockGlyphs::Sextants},
      {{{"TERM", "xterm"}, {"PCHOST_GRAPHICS", "kitty"}}, GraphicsChoice::Kitty, BlockGlyphs::Quadrants},
      {{{"TERM", "xterm"}, {"PCHOST_GRAPHICS", "sixel"}}, GraphicsChoice::Sixel, BlockGlyphs::Quadrants},
  };
  for (const Case& c : cases) {
    std::string vars;
    for (const auto& [name, value] : c.vars) vars += name + "=" + value + " ";
    // Read once per case, so that both fields are checked on the same result.
    TerminalSettings got = From(c.vars);
    EXPECT_EQ(got.graphics, c.graphics) << vars;
    EXPECT_EQ(got.blocks, c.blocks) << vars;
  }
}

}  // namespace
}  // namespace pc::terminal
