// The terminal host's settings, read from the environment once at start: the
// platform's own variables (PCHOST_COLORS, PCHOST_GRAPHICS, PCHOST_AUDIO,
// written up in docs/hosts.md's table of settings) and what the terminal and
// the session say of themselves (TERM, COLORTERM, TMUX, SSH_CONNECTION, ...).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/terminal/block_graphics.h"
#include "host/terminal/screen_writer.h"

namespace pc::terminal {

// How the graphics screen is shown.
enum class GraphicsChoice : std::uint8_t {
  Auto,    // kitty graphics or sixel where the terminal answers for them (and its cell size is known), else blocks
  Kitty,   // kitty graphics images whatever the terminal answers
  Sixel,   // sixel images whatever the terminal says
  Blocks,  // character cells of block glyphs
};

struct TerminalSettings {
  ColorMode colors = ColorMode::Ansi16;
  GraphicsChoice graphics = GraphicsChoice::Auto;
  BlockGlyphs blocks = BlockGlyphs::Quadrants;  // the cells' glyphs when the screen is drawn in blocks
  bool audio = true;          // play the speaker on this machine's audio device
  bool linuxConsole = false;  // TERM=linux: no alternate screen, no cursor shapes, no queries
  bool multiplexer = false;   // inside tmux or screen, which take an APC string for a title
  bool dumb = false;          // TERM=dumb: the terminal cannot place the cursor
  bool operator==(const TerminalSettings&) const = default;
};

// A variable's value, empty when it is not set.
using Environment = std::function<std::string_view(const char* name)>;

// The settings the variables give.
TerminalSettings SettingsFrom(const Environment& env);
// The same from this process's environment.
TerminalSettings SettingsFromEnvironment();

}  // namespace pc::terminal
