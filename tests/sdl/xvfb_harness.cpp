#include "xvfb_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "host/scaling/picture_scaler.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/screen_cells.h"
#include "platform/machine.h"
#include "platform/vga_palette.h"
#include "platform/vga_render.h"

namespace pc::sdl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to its standard output. The exit status is dropped, and a failed
// popen gives an empty string, so callers judge by the text alone.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// dosrun's key names as X keysyms.
std::string XKeyName(const std::string& name) {
  std::string mods, key = name;
  for (;;) {
    std::size_t plus = key.find('+');
    // A plus sign at the very end is the key itself and not a separator: "Ctrl++" gives the
    // modifier Ctrl and the key "+".
    if (plus == std::string::npos || plus + 1 == key.size()) break;
    std::string mod = key.substr(0, plus);
    key = key.substr(plus + 1);
    if (mod == "Ctrl") mods += "ctrl+";
    if (mod == "Alt") mods += "alt+";
    if (mod == "Shift") mods += "shift+";
  }
  static const std::pair<const char*, const char*> names[] = {
      {"Space", "space"}, {"Enter", "Return"}, {"Esc", "Escape"}, {"PgUp", "Prior"}, {"PgDn", "Next"},
      {"Ins", "Insert"},  {"Del", "Delete"},   {"Backspace", "BackSpace"},
  };
  for (auto [from, to] : names) {
    if (key == from) return mods + to;
  }
  // A capital keysym makes xdotool press Shift as well, so "Ctrl+A" must become "ctrl+a". Shift is
  // sent only where the name asks for it.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
  if (key.rfind("KP", 0) == 0 && key.size() == 3) key = "KP_" + key.substr(2);
  return mods + key;
}

std::string BinDir() { return PC_BIN_DIR; }

// On Wayland: the title bar libdecor draws above the picture (24 pixels),
// its buttons 32 pixels wide from the right: close, maximize, minimize.
constexpr int TitleBar = 24, TitleButton = 32;

int Nearest(const Rgb& c) {
  int best = 0;
  long bestD = std::numeric_limits<long>::max();
  for (int i = 0; i < 16; ++i) {
    const Rgb& p = VgaPalette[static_cast<std::size_t>(i)];
    long d = (long{c.r} - p.r) * (long{c.r} - p.r) + (long{c.g} - p.g) * (long{c.g} - p.g) +
             (long{c.b} - p.b) * (long{c.b} - p.b);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  // The limit is 192 in squared distance: a colour off by 8 in all three channels still counts (3
  // * 64), one off by 14 in a single channel (196) does not.
  return bestD <= 3 * 8 * 8 ? best : -1;  // a mixed pixel is no colour of the palette
}

// The picture as colour numbers, one a source pixel, sampled at the source
// pixels' centres (unmixed at any scale of 2 or more).
std::vector<int> Sample(const test_support::RgbImage& shot, int srcW, int srcH) {
  scaling::Rect pic = scaling::PictureRect(shot.width, shot.height);
  std::vector<int> out(static_cast<std::size_t>(srcW) * static_cast<std::size_t>(srcH));
  for (int y = 0; y < srcH; ++y) {
    // The centre of source row y lies at (y + 1/2) * h / srcH, doubled here to stay in whole
    // numbers. With 400 rows shown on 800, row 0 is read at 1 and row 1 at 3, counted from the top
    // of the picture.
    int wy = pic.y + static_cast<int>((2LL * y + 1) * pic.h / (2LL * srcH));
    for (int x = 0; x < srcW; ++x) {
      int wx = pic.x + static_cast<int>((2LL * x + 1) * pic.w / (2LL * srcW));
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(srcW) + static_cast<std::size_t>(x)] =
          Nearest(shot.At(wx, wy));
    }
  }
  return out;
}

}  // namespace

Step Key(std::string name) { return {Step::Kind::Key, std::move(name)}; }
Step Text(std::string text) { return {Step::Kind::Text, std::move(text)}; }
// Columns and rows count from 1, as Send and CompareText take them.
Step MouseTo(int col, int row) { return {Step::Kind::Mouse, {}, col, row}; }
Step Down(std::string button) { return {Step::Kind::Down, std::move(button)}; }
Step Up(std::string button) { return {Step::Kind::Up, std::move(button)}; }
Step Click(std::string button) { return {Step::Kind::Click, std::move(button)}; }
Step Wait(int ms) { return {Step::Kind::Wait, {}, 0, 0, ms}; }

// Writes the steps as a dosrun script, one line a step, so that a run without a window gets the
// same input as Send gives to a window.
std::string DosrunScript(const std::vector<Step>& steps) {
  std::ostringstream s;
  for (const Step& st : steps) {
    switch (st.kind) {
      case Step::Kind::Key: s << "key " << st.what << "\n"; break;
      case Step::Kind::Text: s << "text \"" << st.what << "\"\n"; break;
      case Step::Kind::Mouse: s << "mouse " << st.col << " " << st.row << "\n"; break;
      case Step::Kind::Down: s << "down " << st.what << "\n"; break;
      case Step::Kind::Up: s << "up " << st.what << "\n"; break;
      case Step::Kind::Click: s << "click " << st.what << "\n"; break;
      case Step::Kind::Wait: s << "wait " << st.ms << "\n"; break;
    }
  }
  return s.str();
}

// ---- The X server --------------------------------------------------------------

std::unique_ptr<XServer> XServer::Start(std::string& whyNot) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!OnPath(tool)) {
      whyNot = std::string(tool) + " is not installed";
      return nullptr;
    }
  }
  // Keys do not repeat (-ardelay, the longest the server keeps): xdotool
  // presses and releases each key, and a release that a loaded machine
  // brings in late would otherwise type the key again.
  std::string display;
  const pid_t pid = pc::test::StartXvfb({"-noreset", "-ardelay", "30000"}, display);
  if (pid < 0) {
    whyNot = "Xvfb did not start";
    return nullptr;
  }
  std::unique_ptr<XServer> x(new XServer);
  x->pid_ = pid;
  x->display_ = display;
  return x;
}

void XServerTest::SetUp() {
  std::string why;
  server_ = XServer::Start(why);
  // A machine without the tools skips the test with the reason and does not fail it.
  if (!server_) GTEST_SKIP() << why;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// ---- weston on the X server ----------------------------------------------------------

std::unique_ptr<Compositor> Compositor::Start(const XServer& x, std::string& whyNot) {
  for (const char* tool : {"weston", "weston-debug"}) {
    if (!OnPath(tool)) {
      whyNot = std::string(tool) + " is not installed";
      return nullptr;
    }
  }
  std::unique_ptr<Compositor> c(new Compositor);
  const std::string dir = c->RuntimeDir();
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  // No panel (the window's place is weston's to choose, in all of the
  // screen), a grey desktop, no animation of windows (a capture would find
  // one halfway), no idle blanking, and keys that do not repeat (as on the
  // X server: a release a loaded machine brings late would type the key
  // again, here from SDL's own repeat).
  std::ofstream(dir + "/weston.ini") << "[core]\nidle-time=0\n"
                                        "[shell]\npanel-position=none\nbackground-color=0xff404040\nanimation=none\n"
                                        "close-animation=none\nstartup-animation=none\nfocus-animation=none\n"
                                        "[keyboard]\nrepeat-delay=30000\n";
  const std::string config = "--config=" + dir + "/weston.ini", socket = "--socket=" + c->socket_,
                    log = dir + "/weston.log";
  // Made before the fork, as for the programs (Session::Start).
  std::vector<std::string> environment = {"DISPLAY=" + x.Display(), "XDG_RUNTIME_DIR=" + dir};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
        entry.rfind("WAYLAND_DISPLAY=", 0) != 0) {
      environment.emplace_back(entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"weston", "--backend=x11-backend.so", "--use-pixman", "--debug", "--width=1920",
                        "--height=1200", socket.c_str(), config.c_str(), nullptr};
  c->pid_ = fork();
  if (c->pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execvpe("weston", const_cast<char* const*>(argv), envp.data());
    _exit(127);
  }
  auto until = std::chrono::steady_clock::now() + 20s;
  // Its window on the X server is in its log ("x11 output 1920x1200, window
  // id 2097157"), written before the socket is made.
  while (std::chrono::steady_clock::now() < until && c->window_.empty()) {
    if (fs::exists(dir + "/" + c->socket_)) {
      std::ifstream said(log);
      const std::string text(std::istreambuf_iterator<char>(said), {});
      const std::string mark = "window id ";
      if (std::size_t at = text.find(mark); at != std::string::npos) {
        c->window_ = std::to_string(std::strtoul(text.c_str() + at + mark.size(), nullptr, 10));
      }
    }
    if (c->window_.empty()) std::this_thread::sleep_for(50ms);
  }
  if (c->window_.empty()) {
    std::ifstream said(log);
    whyNot = "weston did not start: " + std::string(std::istreambuf_iterator<char>(said), {});
    return nullptr;
  }
  // weston's pointer follows the X pointer's moves from where it is: to the
  // far corner, then to the near one, it stops at the corner of its screen,
  // and the two go together from there on.
  const std::string xdotool = "DISPLAY=" + x.Display() + " xdotool ";
  RunCommand(xdotool + "windowfocus --sync " + c->window_ + " 2>/dev/null");
  RunCommand(xdotool + "mousemove --sync 1919 1199 2>/dev/null");
  RunCommand(xdotool + "mousemove --sync 0 0 2>/dev/null");
  return c;
}

Compositor::~Compositor() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<Compositor::TopLevel> Compositor::TopLevelOf(pid_t pid) const {
  std::istringstream graph(RunCommand("XDG_RUNTIME_DIR=" + Quote(RuntimeDir()) + " WAYLAND_DISPLAY=" + socket_ +
                                      " weston-debug scene-graph 2>/dev/null"));
  const std::string view = "(role xdg_toplevel, PID " + std::to_string(pid) + ",";
  std::string line;
  while (std::getline(graph, line)) {
    if (line.find(view) == std::string::npos) continue;
    TopLevel t;
    const std::string named = "top-level window '";
    if (std::size_t from = line.find(named); from != std::string::npos) {
      from += named.size();
      t.title = line.substr(from, line.rfind("' of ") - from);
    }
    std::string where;
    if (!std::getline(graph, where)) break;
    int x1 = 0, y1 = 0;
    if (std::sscanf(where.c_str(), " position: (%d, %d) -> (%d, %d)", &t.x, &t.y, &x1, &y1) != 4) break;
    t.width = x1 - t.x;
    t.height = y1 - t.y;
    return t;
  }
  return std::nullopt;
}

std::string DisplayName(const ::testing::TestParamInfo<DisplayKind>& info) {
  return info.param == DisplayKind::Wayland ? "Wayland" : "X11";
}

void DisplayTest::SetUp() {
  std::string why;
  server_ = XServer::Start(why);
  if (!server_) GTEST_SKIP() << why;
  if (GetParam() == DisplayKind::Wayland) {
    compositor_ = Compositor::Start(*server_, why);
    ASSERT_TRUE(compositor_) << why;
  }
}

// ---- A program in a window ---------------------------------------------------------

Session::Session(const XServer& x, const Compositor* wayland)
    : display_(x.Display()), wayland_(wayland), scratch_(false, "xvfb_test"), dir_(scratch_.path().string()) {
  if (std::getenv("XVFB_TEST_KEEP") != nullptr) scratch_.Keep();
}

// The arguments pass through a shell, so free text must go through Quote first. Errors are
// discarded, and a failed call looks like one with no output.
std::string Session::Xdotool(const std::string& args) {
  return RunCommand("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
}

WindowProgram Session::Start(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, int stdinFd) {
  WindowProgram p;
  // All that the child needs is made here: between fork and exec a child of
  // a process with threads (a test may start a window from one) may only
  // make system calls, for a lock another thread held at the fork (the
  // allocator's) stays taken in it.
  const std::string path = program.find('/') != std::string::npos ? program : BinDir() + "/" + program;
  const std::string logPath = dir_ + "/" + program.substr(program.find_last_of('/') + 1) + ".log";
  // What the window keeps in the user's cache folder stays in the test's.
  std::vector<std::string> environment = {"PCHOST=window", "SDL_AUDIODRIVER=disk",
                                          "SDL_DISKAUDIOFILE=" + dir_ + "/audio.raw", "XDG_CACHE_HOME=" + dir_ + "/cache"};
  if (wayland_ != nullptr) {
    environment.push_back("WAYLAND_DISPLAY=" + wayland_->Socket());
    environment.push_back("XDG_RUNTIME_DIR=" + wayland_->RuntimeDir());
    // Under the sanitizers, no leak check on Wayland: SDL 2.26's Wayland
    // driver keeps what its listeners made, and libdecor unloads its
    // decorations' plugin with what that made still held, so that the
    // report cannot even say whose it is. (The window's own leaks are
    // checked on X11, and every other finding on both.)
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
    }
  } else {
    environment.push_back("DISPLAY=" + display_);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // On Wayland there is no X display to take instead.
  const std::vector<std::string> unset = wayland_ != nullptr ? std::vector<std::string>{"DISPLAY="} : std::vector<std::string>{};
  auto named = [&](const char* entry) {
    const std::string_view e(entry), name = e.substr(0, e.find('=') + 1);
    for (const std::vector<std::string>* list : std::array<const std::vector<std::string>*, 2>{&environment, &unset}) {
      for (const std::string& mine : *list) {
        if (name == std::string_view(mine).substr(0, mine.find('=') + 1)) return true;
      }
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!named(*e)) environment.emplace_back(*e);
  }
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 1);
    dup2(log, 2);
    if (stdinFd >= 0) dup2(stdinFd, 0);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A sanitizer build on a loaded machine may take seconds to open it.
  auto until = std::chrono::steady_clock::now() + 30s;
  while (wayland_ != nullptr && std::chrono::steady_clock::now() < until) {
    if (wayland_->TopLevelOf(p.pid)) {
      p.window = wayland_->Window();
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  while (wayland_ == nullptr && std::chrono::steady_clock::now() < until) {
    std::string out = Xdotool("search --onlyvisible --pid " + std::to_string(p.pid));
    std::istringstream lines(out);
    std::string id;
    if (lines >> id) {
      p.window = id;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (p.window.empty()) throw std::runtime_error(program + ": no window appeared");
  Xdotool("windowfocus --sync " + p.window);
  std::this_thread::sleep_for(300ms);  // the first frame
  UpdateGeometry(p);
  return p;
}

void Session::UpdateGeometry(WindowProgram& p) {
  if (wayland_ != nullptr) {
    if (std::optional<Compositor::TopLevel> t = wayland_->TopLevelOf(p.pid)) {
      p.x = t->x;
      p.y = t->y;
      p.width = t->width;
      p.height = t->height;
    }
    return;
  }
  std::istringstream in(Xdotool("getwindowgeometry --shell " + p.window));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("WIDTH=", 0) == 0) p.width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) p.height = std::stoi(line.substr(7));
    if (line.rfind("X=", 0) == 0) p.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) p.y = std::stoi(line.substr(2));
  }
}

void Session::Send(const WindowProgram& p, const std::vector<Step>& steps) {
  scaling::Rect pic = scaling::PictureRect(p.width, p.height);
  // X numbers the buttons 1 left, 2 middle, 3 right; any other name counts as left.
  auto button = [](const std::string& b) { return b == "right" ? "3" : b == "middle" ? "2" : "1"; };
  for (const Step& st : steps) {
    switch (st.kind) {
      case Step::Kind::Key:
        Xdotool("key --clearmodifiers " + XKeyName(st.what));
        break;
      case Step::Kind::Text:
        Xdotool("type --delay 30 " + Quote(st.what));
        break;
      case Step::Kind::Mouse: {
        // Aims at the middle of the cell, with 80 columns and 25 rows counted from 1. In a picture
        // 1440 wide a cell takes 18 pixels, and column 1 gives 1 * 1440 / 160 = 9.
        int x = pic.x + static_cast<int>((2LL * st.col - 1) * pic.w / 160);
        int y = pic.y + static_cast<int>((2LL * st.row - 1) * pic.h / 50);
        // The pointer moves in screen coordinates, so the window's place is added.
        Xdotool("mousemove --sync " + std::to_string(p.x + x) + " " + std::to_string(p.y + y));
        break;
      }
      case Step::Kind::Down: Xdotool(std::string("mousedown ") + button(st.what)); break;
      case Step::Kind::Up: Xdotool(std::string("mouseup ") + button(st.what)); break;
      case Step::Kind::Click: Xdotool(std::string("click ") + button(st.what)); break;
      case Step::Kind::Wait: std::this_thread::sleep_for(std::chrono::milliseconds(st.ms)); break;
    }
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(400ms);  // presented by now
}

test_support::RgbImage Session::Capture(const WindowProgram& p) {
  static int n = 0;
  std::string file = dir_ + "/capture-" + std::to_string(++n) + ".png";
  // weston's window shows all of its screen: the program's window is a part.
  const std::string part = wayland_ == nullptr ? "" : " -crop " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                                                        "+" + std::to_string(p.x) + "+" + std::to_string(p.y) + " +repage";
  RunCommand("DISPLAY=" + display_ + " import -window " + p.window + part + " png:" + Quote(file) + " 2>/dev/null");
  return test_support::ReadRgbPng(file);
}

void Session::ClickAt(int x, int y) {
  Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  std::this_thread::sleep_for(100ms);
  Xdotool("click 1");
}


std::string Session::Title(const WindowProgram& p) {
  if (wayland_ == nullptr) {
    std::string name = Xdotool("getwindowname " + p.window);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  std::optional<Compositor::TopLevel> t = wayland_->TopLevelOf(p.pid);
  return t ? t->title : "";
}

void Session::Maximize(WindowProgram& p) {
  const int width = p.width;
  ClickAt(p.x + p.width - TitleButton - TitleButton / 2, p.y - TitleBar / 2);
  for (int i = 0; i < 100 && p.width == width; ++i) {
    std::this_thread::sleep_for(50ms);
    UpdateGeometry(p);
  }
  std::this_thread::sleep_for(400ms);  // presented by now
}

// What a window manager does for the close button.
int Session::Close(WindowProgram& p) {
  if (wayland_ != nullptr) {
    ClickAt(p.x + p.width - TitleButton / 2, p.y - TitleBar / 2);
    return WaitExit(p, 10000);
  }
  if (!SendDeleteWindow(display_, std::stoul(p.window))) throw std::runtime_error("cannot open " + display_);
  return WaitExit(p, 10000);
}

// Returns the exit code, or 128 plus the signal number (139 for signal 11), or -1 if the program
// had to be killed at the timeout. Call it once for each started program: afterwards pid is -1,
// which waitpid and kill do not take as a single process.
int Session::WaitExit(WindowProgram& p, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) {
      p.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  p.pid = -1;
  return -1;
}

// Returns dosrun's exit code. The program works in a directory of its own, apart from the window
// run's files, while the snapshots land in the session's directory. An empty bin or png means no
// such snapshot.
int Session::Headless(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<Step>& steps, const std::string& bin, const std::string& png) {
  std::string dir = dir_ + "/headless";
  fs::create_directories(dir);
  std::string scriptFile = dir_ + "/script.txt";
  // The snapshots are taken half a second after the last step, as events of
  // the script: a run without input (a title during its delays) is caught
  // at that moment, and one with input does not end while keys still wait
  // in the buffer.
  std::ofstream script(scriptFile);
  script << DosrunScript(steps) << "wait 500\n";
  if (!bin.empty()) script << "snap " << dir_ << "/" << bin << "\n";
  if (!png.empty()) script << "snap " << dir_ << "/" << png << "\n";
  // Closing writes out the buffered lines; dosrun would otherwise read an incomplete script.
  script.close();
  std::vector<std::string> dosrunArgs{"-q", "-C", dir, "--script", scriptFile, program};
  dosrunArgs.insert(dosrunArgs.end(), args.begin(), args.end());
  return test_support::RunDosrun(dosrunArgs).exitCode;
}

// ---- Comparing -------------------------------------------------------------------------

std::vector<std::uint8_t> RenderTextPage(const std::vector<unsigned char>& page, bool blinkOn) {
  // Draws a text page as colour numbers, one byte a pixel: 80 columns of 9 dots by 25 rows of 16
  // lines make 720 by 400. Both cursors are off, since CompareText deals with them itself.
  DisplayView view;
  view.text = page.data();
  view.cursorVisible = false;
  RenderOptions o;
  o.nineDot = true;
  o.blinkOn = blinkOn;
  o.textCursor = false;
  o.mouseCursor = false;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(720 * 400));
  RenderIndexed(view, o, px.data(), 720);
  return px;
}

// Returns one line for each cell that differs, so an empty list means a match. Rows above fromRow
// are not compared, and a mouseCol of 0 means that no mouse cursor is expected.
std::vector<std::string> CompareText(const test_support::RgbImage& shot, const std::vector<unsigned char>& page,
                                     int mouseCol, int mouseRow, int fromRow) {
  std::vector<std::string> bad;
  if (page.size() != static_cast<std::size_t>(TextPageBytes)) return {"the page has " + std::to_string(page.size()) + " bytes"};
  constexpr int W = 720;
  std::vector<int> seen = Sample(shot, W, 400);
  // The expected pictures: both blink phases, no cursor, and the same with
  // the mouse cell inverted.
  std::vector<unsigned char> inverted = page;
  // The attribute is the second byte of a cell: column 10 of row 2 has it at (80 + 9) * 2 + 1 =
  // 179. The 0x77 flips the colour bits of foreground and background but leaves intensity and
  // blink, so 0x1F becomes 0x68.
  if (mouseCol > 0) inverted[static_cast<std::size_t>(((mouseRow - 1) * 80 + (mouseCol - 1)) * 2 + 1)] ^= 0x77;
  // The capture may fall into either blink phase, so both are drawn and a cell may match either
  // one.
  const std::vector<std::uint8_t> on = RenderTextPage(page, true), off = RenderTextPage(page, false);
  const std::vector<std::uint8_t> onM = RenderTextPage(inverted, true), offM = RenderTextPage(inverted, false);
  int cursorCells = 0;
  for (int row = std::max(0, fromRow - 1); row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      auto cellMatches = [&](const std::vector<std::uint8_t>& want, bool cursor) {
        Byte attr = test_support::CellAttr(page.data(), col + 1, row + 1);
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 9; ++x) {
            std::size_t i = static_cast<std::size_t>((row * 16 + y) * W + col * 9 + x);
            int expect = want[i];
            // The text cursor, in the foreground colour, on lines 13 and 14.
            if (cursor && (y == 13 || y == 14)) expect = attr & 0x0F;
            // A mixed pixel is -1 in seen and equals no drawn byte, so it makes the cell differ.
            if (seen[i] != expect) return false;
          }
        }
        return true;
      };
      bool mouse = col + 1 == mouseCol && row + 1 == mouseRow;
      const auto& a = mouse ? onM : on;
      const auto& b = mouse ? offM : off;
      // The mouse cell may also appear without its inversion. The text cursor is tried only after
      // these, so a cell that matches without it is not counted as showing one.
      if (cellMatches(a, false) || cellMatches(b, false) || (mouse && (cellMatches(on, false) || cellMatches(off, false)))) {
        continue;
      }
      if (cellMatches(a, true) || cellMatches(b, true)) {
        ++cursorCells;
        continue;
      }
      bad.push_back(std::to_string(col + 1) + "," + std::to_string(row + 1) + ": differs");
    }
  }
  // No cursor at all is fine, as it may be hidden or in its dark phase, but two cells that show
  // one are an error.
  if (cursorCells > 1) bad.push_back(std::to_string(cursorCells) + " cells show a cursor");
  return bad;
}

// Counts the differing pixels, 0 for a match. The capture is sampled at the frame's own size, and
// a mixed pixel counts as different.
long CompareGraphics(const test_support::RgbImage& shot, const test_support::IndexedImage& frame) {
  std::vector<int> seen = Sample(shot, frame.width, frame.height);
  long differ = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (seen[static_cast<std::size_t>(y * frame.width + x)] != frame.At(x, y)) ++differ;
    }
  }
  return differ;
}

}  // namespace pc::sdl::testing
