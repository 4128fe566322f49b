// Driving the real programs in windows on a private X server: start Xvfb on
// a free display, start a program with the window host, send it keys and
// mouse moves with xdotool, capture the window with ImageMagick's import,
// and run the same input on the headless host (dosrun) to compare with.
// The same on Wayland: weston nested in the X server (its X11 backend
// brings a seat, fed by the X server's keyboard and pointer), the programs
// on SDL's Wayland driver in it.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"

namespace pc::sdl::testing {

// One input step, as both the window (xdotool) and dosrun's script say it.
struct Step {
  enum class Kind { Key, Text, Mouse, Down, Up, Click, Wait };
  Kind kind = Kind::Key;
  std::string what;  // Key: dosrun's key name ("F2", "Ctrl+A"); Text: the text; buttons: left/right/middle
  int col = 0, row = 0;  // Mouse: 1-based cell
  int ms = 0;            // Wait
};
Step Key(std::string name);
Step Text(std::string text);
Step MouseTo(int col, int row);
Step Down(std::string button = "left");
Step Up(std::string button = "left");
Step Click(std::string button = "left");
Step Wait(int ms);

// The dosrun script for the steps.
std::string DosrunScript(const std::vector<Step>& steps);

class XServer {
 public:
  // Starts Xvfb (1920x1200, 24 bits) on a free display; nullptr and a
  // reason when it or the tools are not installed.
  static std::unique_ptr<XServer> Start(std::string& whyNot);
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();
  const std::string& Display() const { return display_; }

 private:
  XServer() = default;
  pid_t pid_ = -1;
  std::string display_;
};

// weston on the X server, in a window as large as the X screen at its
// top-left corner, with a socket in a runtime folder of its own (so that
// runs side by side never meet) and its pointer put where the X server's
// is (weston's X11 backend moves it by the X pointer's moves).
class Compositor {
 public:
  // nullptr and a reason when weston does not start.
  static std::unique_ptr<Compositor> Start(const XServer& x, std::string& whyNot);
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor();
  // For the programs: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  const std::string& Socket() const { return socket_; }
  std::string RuntimeDir() const { return dir_.path().string(); }
  // weston's window on the X server, which shows what it composes.
  const std::string& Window() const { return window_; }

  struct TopLevel {
    int x = 0, y = 0, width = 0, height = 0;  // the window's picture, on the screen
    std::string title;
  };
  // The top-level window of process `pid` (weston's scene graph); none while
  // it has not shown one.
  std::optional<TopLevel> TopLevelOf(pid_t pid) const;

 private:
  Compositor() : dir_(false, "wl") {}
  test_support::ScratchDir dir_;
  pid_t pid_ = -1;
  std::string socket_ = "wl", window_;
};

enum class DisplayKind { X11, Wayland };
std::string DisplayName(const ::testing::TestParamInfo<DisplayKind>& info);

// A test on a private X server of its own, skipped (with the reason) where
// Xvfb or the tools are not installed.
class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const XServer& Server() const { return *server_; }

 private:
  std::unique_ptr<XServer> server_;
};

// The same on either display: the X server, or weston on it.
class DisplayTest : public ::testing::TestWithParam<DisplayKind> {
 protected:
  void SetUp() override;
  const XServer& Server() const { return *server_; }
  // nullptr on X11.
  const Compositor* Wayland() const { return compositor_.get(); }

 private:
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Compositor> compositor_;
};

struct WindowProgram {
  pid_t pid = -1;
  std::string window;  // X window id
  int x = 0, y = 0;  // on the screen
  int width = 0, height = 0;
};

class Session {
 public:
  // A fresh working directory for the program, whose window is on `x`, or
  // with `wayland` on the compositor there.
  explicit Session(const XServer& x, const Compositor* wayland = nullptr);
  const std::string& Dir() const { return dir_; }

  // Starts `program` (a binary name in the build's bin directory, or a
  // path) in a window, its output in Dir()/NAME.log; extra environment
  // entries as NAME=VALUE; its standard input `stdinFd` where one is given.
  WindowProgram Start(const std::string& program, const std::vector<std::string>& args = {},
                      const std::vector<std::string>& env = {}, int stdinFd = -1);
  void Send(const WindowProgram& p, const std::vector<Step>& steps);
  // Runs xdotool with these arguments on this display.
  std::string Xdotool(const std::string& args);
  void UpdateGeometry(WindowProgram& p);
  test_support::RgbImage Capture(const WindowProgram& p);
  // Ends the program as the window's close button does; its exit code.
  int Close(WindowProgram& p);
  // The window's title.
  std::string Title(const WindowProgram& p);
  // Wayland: the window's maximize button, and its geometry once it took it.
  void Maximize(WindowProgram& p);
  bool OnWayland() const { return wayland_ != nullptr; }
  int WaitExit(WindowProgram& p, int timeoutMs);

  // Runs the steps on the headless host; snapshot files in Dir().
  int Headless(const std::string& program, const std::vector<std::string>& args, const std::vector<Step>& steps,
               const std::string& bin, const std::string& png);

 private:
  void ClickAt(int x, int y);

  std::string display_;
  const Compositor* wayland_;
  test_support::ScratchDir scratch_;
  std::string dir_;
};

// The text page (4000 bytes) as the window draws it: 720x400 colour
// numbers, 9-dot cells, the blinking characters in the phase `blinkOn`, no
// cursors.
std::vector<std::uint8_t> RenderTextPage(const std::vector<unsigned char>& page, bool blinkOn);

// Compares a window capture with the headless host's text page (4000 bytes):
// every cell must show its glyph in its colours, with blinking cells in
// either phase, the text cursor either way, and the mouse cell (1-based;
// 0 for none) either plain or with the driver's inverted attribute. The
// rows above `fromRow` are not compared (where a notice of the window may
// cover them). Returns the cells that differ, as "col,row: why".
std::vector<std::string> CompareText(const test_support::RgbImage& shot, const std::vector<unsigned char>& page,
                                     int mouseCol = 0, int mouseRow = 0, int fromRow = 1);
// Compares a capture with the headless host's framebuffer (colour numbers).
// Returns the number of pixels that differ.
long CompareGraphics(const test_support::RgbImage& shot, const test_support::IndexedImage& frame);

// Sends a window WM_DELETE_WINDOW, as a window manager does for its close
// button; false when the display cannot be opened.
bool SendDeleteWindow(const std::string& display, unsigned long window);

}  // namespace pc::sdl::testing
