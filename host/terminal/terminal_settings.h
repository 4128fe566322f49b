// The terminal host's settings, read from the environment once at start: the
// platform's own variables (PCHOST_COLORS, PCHOST_GRAPHICS, PCHOST_AUDIO,
// written up in the README's table of settings) and what the terminal and
// the session say of themselves (TERM, COLORTERM, TMUX, SSH_CONNECTION, ...).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/terminal/screen_writer.h"

namespace pc::terminal {

// How the graphics screen is shown.
enum class GraphicsChoice : std::uint8_t {
  Auto,    // sixel where the terminal says it has them and its cell size is known, else half blocks
  Sixel,   // sixel images whatever the terminal says
  Blocks,  // half blocks
};

struct TerminalSettings {
  ColorMode colors = ColorMode::Ansi16;
  GraphicsChoice graphics = GraphicsChoice::Auto;
  bool audio = true;          // play the speaker on this machine's audio device
  bool linuxConsole = false;  // TERM=linux: no alternate screen, no cursor shapes, no queries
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
