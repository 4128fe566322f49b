#include "host/terminal/terminal_settings.h"

#include <cstdlib>
#include <string>

namespace pc::terminal {
namespace {

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Terminals known to show 24-bit colour as it is sent.
bool DirectColorTerminal(const Environment& env) {
  std::string_view term = env("TERM");
  if (term == "linux" || term.starts_with("vt") || term == "dumb") return false;
  std::string_view ct = env("COLORTERM");
  if (ct == "truecolor" || ct == "24bit") return true;
  if (term.ends_with("-direct") || Contains(term, "kitty") || Contains(term, "foot") ||
      Contains(term, "wezterm") || Contains(term, "alacritty") || Contains(term, "ghostty")) {
    return true;
  }
  if (!env("KONSOLE_VERSION").empty() || !env("WT_SESSION").empty()) return true;
  std::string_view vte = env("VTE_VERSION");
  if (!vte.empty() && std::atoi(std::string(vte).c_str()) >= 3600) return true;
  std::string_view prog = env("TERM_PROGRAM");
  return prog == "WezTerm" || prog == "iTerm.app" || prog == "vscode";
}

bool InMultiplexer(const Environment& env) {
  std::string_view term = env("TERM");
  return !env("TMUX").empty() || !env("STY").empty() || term.starts_with("tmux") || term.starts_with("screen");
}

ColorMode Colors(const Environment& env) {
  std::string_view forced = env("PCHOST_COLORS");
  if (forced == "16") return ColorMode::Ansi16;
  if (forced == "truecolor" || forced == "24bit") return ColorMode::TrueColor;
  if (forced == "palette") return ColorMode::Palette;
  if (!DirectColorTerminal(env)) return ColorMode::Ansi16;
  // A multiplexer keeps one palette for all its windows: there the colours
  // go as 24-bit values and the palette is left alone.
  return InMultiplexer(env) ? ColorMode::TrueColor : ColorMode::Palette;
}

// The block glyphs a terminal draws well. Sextants come out right only from
// terminals that draw block elements themselves rather than from a font
// (fonts with them are rare, and a fallback font's glyphs leave gaps);
// quadrants are in nearly every monospaced font; the Linux console's font
// has the half blocks of CP437 only. Inside a multiplexer the terminal
// outside decides, known when its variables came along.
BlockGlyphs DefaultBlocks(const Environment& env) {
  std::string_view term = env("TERM");
  if (term == "linux") return BlockGlyphs::HalfBlocks;
  std::string_view prog = env("TERM_PROGRAM");
  if (Contains(term, "kitty") || !env("KITTY_WINDOW_ID").empty() || Contains(term, "wezterm") ||
      prog == "WezTerm" || !env("WEZTERM_PANE").empty() || term.starts_with("foot") || Contains(term, "ghostty") ||
      prog == "ghostty" || Contains(term, "contour")) {
    return BlockGlyphs::Sextants;
  }
  // VTE draws them since 0.64.
  std::string_view vte = env("VTE_VERSION");
  if (!vte.empty() && std::atoi(std::string(vte).c_str()) >= 6400) return BlockGlyphs::Sextants;
  return BlockGlyphs::Quadrants;
}

}  // namespace

TerminalSettings SettingsFrom(const Environment& env) {
  TerminalSettings settings;
  std::string_view term = env("TERM");
  settings.dumb = term == "dumb";
  settings.linuxConsole = term == "linux";
  settings.multiplexer = InMultiplexer(env);
  settings.colors = Colors(env);
  std::string_view graphics = env("PCHOST_GRAPHICS");
  settings.graphics = graphics == "kitty"   ? GraphicsChoice::Kitty
                      : graphics == "sixel" ? GraphicsChoice::Sixel
                      : graphics == "blocks" || graphics == "sextants" || graphics == "quadrants" ||
                              graphics == "halfblocks"
                          ? GraphicsChoice::Blocks
                          : GraphicsChoice::Auto;
  settings.blocks = graphics == "sextants"     ? BlockGlyphs::Sextants
                    : graphics == "quadrants"  ? BlockGlyphs::Quadrants
                    : graphics == "halfblocks" ? BlockGlyphs::HalfBlocks
                                               : DefaultBlocks(env);
  // Over SSH the machine's speakers are not the user's: silent unless asked.
  std::string_view audio = env("PCHOST_AUDIO");
  bool remote = !env("SSH_CONNECTION").empty() || !env("SSH_TTY").empty();
  settings.audio = audio != "off" && (!remote || audio == "on");
  return settings;
}

TerminalSettings SettingsFromEnvironment() {
  return SettingsFrom([](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
  });
}

}  // namespace pc::terminal
