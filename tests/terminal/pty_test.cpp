// The host under a pseudo-terminal, in a process of its own: for each way a
// run can end, the terminal must be left as it was found.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "host/terminal/kitty_image.h"
#include "platform/cp437.h"
#include "platform/vga_palette.h"

#include "tests/film/film_decode.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_cells.h"
#include "tests/terminal/vterm_emulator.h"

namespace pc::terminal {
namespace {

using testing::Emulator;
using Clock = std::chrono::steady_clock;

// Answers a terminal gives to the host's queries at start.
struct Answers {
  bool kitty = false;
  bool sync = false;
  bool sixel = false;
  bool palette = false;
  bool kittyGraphics = false;  // answers the kitty graphics query
  bool kittyEdits = false;     // ... and the check that it edits an image it holds
};

class PtyRun {
 public:
  explicit PtyRun(Answers answers = {}, const char* colors = "truecolor", const char* program = PC_TERM_PROBE,
                  const char* ready = "term_probe ready", const char* dir = nullptr,
                  const std::vector<std::string>& env = {}, int stdinFd = -1)
      : answers_(answers) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    tcgetattr(slave_, &initial_);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // A small shell between the test and the program: the program's process
    // group is then not orphaned, so Ctrl+Z can stop it as under a real shell.
    shell_ = fork();
    if (shell_ == 0) {
      close(fds[0]);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      close(master_);
      pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        dup2(stdinFd >= 0 ? stdinFd : slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        if (slave_ > 2) close(slave_);
        close(fds[1]);
        setenv("TERM", "xterm-256color", 1);
        setenv("PCHOST_COLORS", colors, 1);
        setenv("PCHOST", "terminal", 1);
        setenv("PCHOST_AUDIO", "off", 1);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (dir != nullptr && chdir(dir) != 0) _exit(126);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(child, child);
      signal(SIGTTOU, SIG_IGN);
      signal(SIGHUP, SIG_IGN);  // the shell outlives its terminal to report the program's end
      tcsetpgrp(slave_, child);
      (void)!write(fds[1], &child, sizeof child);
      for (;;) {
        int st = 0;
        pid_t r = waitpid(child, &st, WUNTRACED | WCONTINUED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) _exit(1);
        (void)!write(fds[1], &st, sizeof st);
        if (WIFEXITED(st) || WIFSIGNALED(st)) _exit(0);
      }
    }
    close(fds[1]);
    status_ = fds[0];
    EXPECT_EQ(read(status_, &pid_, sizeof pid_), static_cast<ssize_t>(sizeof pid_));
    ReadUntil([&] { return emu_.Text().find(ready) != std::string::npos; });
  }
  ~PtyRun() {
    if (pid_ > 0 && !exited_) kill(pid_, SIGKILL);
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    close(status_);
    close(master_);
    close(slave_);
  }

  void Resize(int rows, int cols) {
    emu_.Resize(rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Reads the child's output into the emulator until `done` holds (or 5 s).
  bool ReadUntil(const std::function<bool()>& done, int ms = 5000) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 50))) > 0 && (p.revents & POLLIN)) {
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return done();
        std::string chunk(buf, static_cast<std::size_t>(n));
        raw_ += chunk;
        emu_.Feed(chunk);
        Answer(chunk);
      }
    }
    return true;
  }
  void Drain(int ms) {
    ReadUntil([] { return false; }, ms);
  }

  // Waits for the program to end (or stop) and reads what it wrote meanwhile.
  int Wait(bool untilStopped = false) {
    if (master_ < 0) {  // nothing to read any more
      int st = 0;
      pollfd p{status_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0 || read(status_, &st, sizeof st) != static_cast<ssize_t>(sizeof st)) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      exited_ = true;
      return st;
    }
    auto until = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      pollfd p{status_, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) {
        int st = 0;
        if (read(status_, &st, sizeof st) != static_cast<ssize_t>(sizeof st)) {
          ADD_FAILURE() << "the shell went away";
          return -1;
        }
        if (WIFCONTINUED(st)) continue;
        if (WIFSTOPPED(st) && !untilStopped) continue;
        Drain(50);
        if (!WIFSTOPPED(st)) exited_ = true;
        return st;
      }
      Drain(20);
      if (Clock::now() > until) {
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
    }
  }

  // The terminal is as the run found it.
  void ExpectRestored() {
    termios now{};
    tcgetattr(slave_, &now);
    EXPECT_EQ(now.c_lflag, initial_.c_lflag);
    EXPECT_EQ(now.c_iflag, initial_.c_iflag);
    EXPECT_EQ(now.c_oflag, initial_.c_oflag);
    EXPECT_EQ(now.c_cflag, initial_.c_cflag);
    EXPECT_EQ(0, std::memcmp(now.c_cc, initial_.c_cc, sizeof now.c_cc));
    EXPECT_FALSE(emu_.altScreen);
    EXPECT_TRUE(emu_.cursorVisible);
    EXPECT_EQ(emu_.mouse, 0);
    std::size_t leave = raw_.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    for (const char* off : {"\x1b[?2004l", "\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l", "\x1b[?1006l", "\x1b[?7h", "\x1b[0m"}) {
      EXPECT_NE(raw_.rfind(off), std::string::npos) << off + 1;
    }
    if (answers_.kitty) {
      EXPECT_NE(raw_.rfind("\x1b[<u"), std::string::npos);
    }
    if (answers_.sync) {
      EXPECT_LT(raw_.rfind("\x1b[?2026h"), raw_.rfind("\x1b[?2026l"));
    }
  }
  bool InRawMode() {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ICANON | ECHO)) == 0;
  }

  // The terminal goes away: its window is closed.
  void Hangup() {
    close(master_);
    master_ = -1;
  }

  pid_t pid() const { return pid_; }
  Emulator& emu() { return emu_; }
  const std::string& raw() const { return raw_; }

 private:
  void Answer(const std::string& chunk) {
    if (chunk.find("\x1b[?u") != std::string::npos && answers_.kitty) Send("\x1b[?0u");
    if (chunk.find("\x1b[?2026$p") != std::string::npos && answers_.sync) Send("\x1b[?2026;2$y");
    if (chunk.find("\x1b[16t") != std::string::npos && answers_.sixel) Send("\x1b[6;16;8t");
    for (int c = 0; c < 16 && answers_.palette; ++c) {
      if (chunk.find("\x1b]4;" + std::to_string(c) + ";?\x1b\\") != std::string::npos) {
        Send("\x1b]4;" + std::to_string(c) + ";rgb:1111/2222/" + std::to_string(3000 + c) + "\x1b\\");
      }
    }
    std::string query = "\x1b_Gi=" + std::to_string(KittyQueryId) + ",a=q";
    if (chunk.find(query) != std::string::npos && answers_.kittyGraphics) {
      Send("\x1b_Gi=" + std::to_string(KittyQueryId) + ";OK\x1b\\");
    }
    if (chunk.find("a=f,t=d,f=100,r=1,X=1,x=0,y=0,i=" + std::to_string(KittyEditId)) != std::string::npos &&
        answers_.kittyEdits) {
      Send("\x1b_Gi=" + std::to_string(KittyEditId) + ";OK\x1b\\");
    }
    if (chunk.find("\x1b[c") != std::string::npos) Send(answers_.sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
  }

  Answers answers_;
  int master_ = -1, slave_ = -1;
  termios initial_{};
  pid_t pid_ = -1;
  pid_t shell_ = -1;
  int status_ = -1;
  bool exited_ = false;
  Emulator emu_{25, 80};
  std::string raw_;
};

TEST(Pty, NormalEnd) {
  PtyRun run;
  EXPECT_TRUE(run.InRawMode());
  EXPECT_TRUE(run.emu().altScreen);
  EXPECT_NE(run.emu().mouse, 0);
  run.Send("\x1b[21~");  // F10
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.ExpectRestored();
}

TEST(Pty, RuntimeErrorReportAfterTheScreenIsBack) {
  PtyRun run;
  run.Send("\x05");  // Ctrl+E
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  run.ExpectRestored();
  std::size_t report = run.raw().find("Runtime error 002 at 0000:0000.");
  ASSERT_NE(report, std::string::npos);
  EXPECT_GT(report, run.raw().rfind("\x1b[?1049l"));
  EXPECT_NE(run.emu().Text().find("Runtime error 002 at 0000:0000."), std::string::npos);
}

struct SignalCase {
  const char* name;
  std::function<void(PtyRun&)> send;
  int exitCode;  // 0: ends by the signal itself
  int bySignal;
};

TEST(Pty, EverySignalLeavesTheTerminalIntact) {
  const SignalCase cases[] = {
      {"Ctrl+C", [](PtyRun& r) { r.Send("\x03"); }, 130, 0},
      {"SIGINT", [](PtyRun& r) { kill(r.pid(), SIGINT); }, 130, 0},
      {"SIGTERM", [](PtyRun& r) { kill(r.pid(), SIGTERM); }, 143, 0},
      {"SIGHUP", [](PtyRun& r) { kill(r.pid(), SIGHUP); }, 129, 0},
      {"Ctrl+\\", [](PtyRun& r) { r.Send("\x1c"); }, 131, 0},
      {"crash", [](PtyRun& r) { r.Send("\x0b"); }, 0, SIGABRT},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun run;
    run.Send("abc");
    run.ReadUntil([&] { return run.emu().Row(10).starts_with("abc"); });
    c.send(run);
    int status = run.Wait();
    if (c.bySignal) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.bySignal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    run.ExpectRestored();
  }
}

TEST(Pty, TerminalGoneEndsTheRun) {
  PtyRun run;
  run.Hangup();
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 129);
}

TEST(Pty, KittyAndSynchronizedTerminal) {
  PtyRun run({true, true, false});
  run.Send("\x1b[27u");  // Esc under the kitty protocol
  run.Send("\x1b[99;5u");  // Ctrl+C under the kitty protocol still ends the run
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(run.raw().find("\x1b[>1u"), std::string::npos);
  run.ExpectRestored();
}

// The palette is loaded with the VGA colours and given back: the values the
// terminal answered, or its own defaults when it did not answer.
TEST(Pty, PaletteLoadedAndGivenBack) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "terminal answers" : "terminal silent");
    Answers a;
    a.palette = answers;
    PtyRun run(a, "palette");
    VTermScreenCell cell = run.emu().Cell(0, 0);  // "term_probe ready": yellow on blue
    EXPECT_EQ(run.emu().ToRgb(cell.fg), (Rgb{0xFF, 0xFF, 0x55}));
    EXPECT_EQ(run.emu().ToRgb(cell.bg), (Rgb{0x00, 0x00, 0xAA}));
    EXPECT_EQ(run.emu().PaletteColor(3), (Rgb{0xAA, 0x55, 0x00}));  // ANSI yellow shows brown
    EXPECT_EQ(run.raw().find("\x1b[38;2"), std::string::npos);      // indexed colours only
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
    if (answers) {
      EXPECT_NE(run.raw().find("\x1b]4;3;rgb:1111/2222/3003\x1b\\"), std::string::npos);
      EXPECT_NE(run.raw().find("\x1b]4;15;rgb:1111/2222/3015\x1b\\"), std::string::npos);
    } else {
      EXPECT_NE(run.raw().rfind("\x1b]104\x1b\\"), std::string::npos);
      EXPECT_NE(run.emu().PaletteColor(3), (Rgb{0xAA, 0x55, 0x00}));
    }
  }
}

TEST(Pty, SuspendAndContinue) {
  PtyRun run;
  run.Send("\x1a");  // Ctrl+Z
  int status = run.Wait(true);
  ASSERT_TRUE(WIFSTOPPED(status));
  run.ExpectRestored();
  kill(run.pid(), SIGCONT);
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().altScreen && run.emu().Text().find("term_probe ready") != std::string::npos; }));
  EXPECT_TRUE(run.InRawMode());
  // The text cursor is back as the program has it: shown, an underline.
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().cursorVisible; }, 1000));
  EXPECT_EQ(run.emu().cursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  run.Send("xyz");
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).starts_with("xyz"); }));
  run.Send("\x1b[21~");
  status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.ExpectRestored();
}

// With sound on, SDL's stand-in drivers for a machine without a sound
// device carry a run with a tone and the beep to a clean end.
TEST(Pty, SoundOnTheDummyAndDiskDrivers) {
  test_support::ScratchDir scratch(false, "pcterm_sound");
  for (const char* driver : {"dummy", "disk"}) {
    SCOPED_TRACE(driver);
    std::string file = (scratch.path() / "speaker.raw").string();
    PtyRun run({}, "truecolor", PC_TERM_PROBE, "term_probe ready", nullptr,
               {"PCHOST_AUDIO=on", std::string("SDL_AUDIODRIVER=") + driver, "SDL_DISKAUDIOFILE=" + file});
    run.Send("\x10");  // Ctrl+P: a tone
    run.Drain(150);
    run.Send("\x10\x0f");  // the tone off, Ctrl+O: the beep
    run.Drain(200);
    run.Send("\x1b[21~");
    int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.raw().find("Sanitizer"), std::string::npos) << run.raw().substr(std::min(run.raw().size(), run.raw().find("Sanitizer")), 3000);
    run.ExpectRestored();
  }
}

// SDL, the window system's libraries and the module that holds them are
// mapped only from the first tone: the editor on the terminal, sound on, has
// none of them at its first frame; the probe maps them at its first tone and
// plays it.
TEST(Pty, SdlIsMappedFromTheFirstToneOnly) {
  auto sdlMapped = [](pid_t pid) {
    const std::string maps = test_support::ReadText("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_NE(maps.find("libc.so"), std::string::npos);
    for (const char* lib : {"window-host.so", "libSDL2", "libX11", "libwayland", "libasound", "libpulse"}) {
      if (maps.find(lib) != std::string::npos) return true;
    }
    return false;
  };
  test_support::ScratchDir scratch(false, "pcterm_maps");
  {
    PtyRun editor({}, "truecolor", PC_GYFEDIT, "ABOUT", scratch.path().c_str(), {"PCHOST_AUDIO=on"});
    ASSERT_NE(editor.emu().Text().find("ABOUT"), std::string::npos);
    EXPECT_FALSE(sdlMapped(editor.pid()));
  }
  PtyRun run({}, "truecolor", PC_TERM_PROBE, "term_probe ready", nullptr,
             {"PCHOST_AUDIO=on", "SDL_AUDIODRIVER=dummy"});
  EXPECT_FALSE(sdlMapped(run.pid()));
  run.Send("\x10");  // Ctrl+P: a tone
  EXPECT_TRUE(run.ReadUntil([&] { return sdlMapped(run.pid()); }));
  run.Send("\x10\x1b[21~");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  run.ExpectRestored();
}

// Without an audio device the BIOS beep rings the terminal's bell, also
// when that beep is the first tone, which looks for the device.
TEST(Pty, WithoutAnAudioDeviceTheFirstBeepRingsTheBell) {
  PtyRun run({}, "truecolor", PC_TERM_PROBE, "term_probe ready", nullptr,
             {"PCHOST_AUDIO=on", "SDL_AUDIODRIVER=no_such_driver"});
  run.Drain(100);
  auto bells = [&] { return std::count(run.raw().begin(), run.raw().end(), '\a'); };
  const auto before = bells();
  run.Send("\x0f");  // Ctrl+O: the beep
  EXPECT_TRUE(run.ReadUntil([&] { return bells() > before; }, 3000));
  run.Send("\x1b[21~");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A program whose module is not beside it plays on silent at its first
// tone, and a note says why.
TEST(Pty, WithoutTheModuleTheFirstToneSaysThereIsNoSound) {
  test_support::ScratchDir scratch(false, "pcterm_nomodule");
  const std::filesystem::path probe = scratch.path() / "bin" / "term_probe";
  std::filesystem::create_directories(probe.parent_path());
  std::filesystem::copy_file(PC_TERM_PROBE, probe);
  PtyRun run({}, "truecolor", probe.c_str(), "term_probe ready", nullptr, {"PCHOST_AUDIO=on"});
  run.Send("\x10");  // Ctrl+P: a tone
  EXPECT_TRUE(run.ReadUntil([&] {
    return run.emu().Row(24).starts_with(" No sound: the window and sound module is not installed (no ");
  })) << run.emu().Row(24);
  run.Send("\x10xyz");
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Text().find("xyz") != std::string::npos; }));
  run.Send("\x1b[21~");
  int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// F12 is the host's: it steps the clock from the start speed PCHOST_SPEED
// gives and says so in a note; the program never sees the key.
TEST(Pty, TheSpeedKeyStepsTheClockAndTheProgramNeverSeesIt) {
  PtyRun run({}, "truecolor", PC_TERM_PROBE, "term_probe ready", nullptr, {"PCHOST_SPEED=8"});
  run.Send("\x1b[24~");
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(24).ends_with(" Speed 64x "); })) << run.emu().Row(24);
  run.Send("\x1b[24;2~");  // Shift+F12: back to 1x
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(24).ends_with(" Speed 1x "); })) << run.emu().Row(24);
  EXPECT_EQ(run.emu().Row(0).find("key "), std::string::npos);
  // The note goes away after two seconds.
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(24).find("Speed") == std::string::npos; }, 3000));
  run.Send("\x1b[21~");
  EXPECT_TRUE(WIFEXITED(run.Wait()));
}

// Ctrl+F5 and Ctrl+F6 are the host's, as in the window, in each way a
// terminal sends them: a PNG of the screen as the VGA shows it (without the
// host's note) and a film, in the program's folder, each with its note,
// which over SSH says the files are on the machine the program runs on. The
// program never sees the keys.
TEST(Pty, ScreenshotAndFilmKeys) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct Way {
    const char* name;
    Answers answers;
    const char* ctrlF5;
    const char* ctrlF6;
    std::string ssh;    // SSH_CONNECTION
    std::string place;  // what the notes say after the file's name
  };
  const Way ways[] = {
      {"xterm", {}, "\x1b[15;5~", "\x1b[17;5~", "", ""},
      {"rxvt", {}, "\x1b[15^", "\x1b[17^", "", ""},
      {"kitty keyboard", Answers{.kitty = true}, "\x1b[15;5~", "\x1b[17;5~", "", ""},
      {"over SSH", {}, "\x1b[15;5~", "\x1b[17;5~", "192.0.2.1 50000 192.0.2.2 22", std::string(" on ") + host},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    test_support::ScratchDir scratch(false, "pcshots");
    const std::filesystem::path& dir = scratch.path();
    PtyRun run(way.answers, "truecolor", PC_TERM_PROBE, "term_probe ready", dir.c_str(),
               {"SSH_CONNECTION=" + way.ssh, "SSH_CLIENT=", "SSH_TTY="});
    auto noteSays = [&](const std::string& text) {
      return run.ReadUntil([&] { return run.emu().Row(24).ends_with(" " + text + " "); });
    };

    run.Send(way.ctrlF5);
    ASSERT_TRUE(noteSays("Saved screen-001.png" + way.place)) << run.emu().Row(24);
    EXPECT_EQ(run.emu().Row(0).find("key "), std::string::npos) << run.emu().Row(0);
    const test_support::RgbImage text = test_support::ReadRgbPng((dir / "screen-001.png").string());
    ASSERT_EQ(std::make_pair(text.width, text.height), std::make_pair(720, 540));
    // "term_probe ready" in yellow on blue in the top row; the bottom row,
    // where the terminal shows the note, all blue.
    bool yellow = false;
    for (int x = 0; x < 16 * 9 && !yellow; ++x) {
      for (int y = 0; y < 21 && !yellow; ++y) yellow = text.At(x, y) == VgaPalette[14];
    }
    EXPECT_TRUE(yellow);
    for (int x = 0; x < 720; x += 3) {
      for (int y = 520; y < 540; y += 3) ASSERT_EQ(text.At(x, y), VgaPalette[1]) << x << "," << y;
    }

    run.Send(way.ctrlF6);
    ASSERT_TRUE(noteSays("Filming screen-001.mp4" + way.place + " (Ctrl+F6 ends it)")) << run.emu().Row(24);
    run.Send("\x07");  // graphics: the probe's picture, on film and in the next screenshot
    run.Drain(300);
    run.Send(way.ctrlF6);
    ASSERT_TRUE(noteSays("Saved screen-001.mp4" + way.place)) << run.emu().Row(24);
    const std::string film = test_support::ReadText(dir / "screen-001.mp4");
    ASSERT_GT(film.size(), 1000u);
    EXPECT_EQ(film.substr(4, 4), "ftyp");

    run.Send(way.ctrlF5);
    ASSERT_TRUE(noteSays("Saved screen-002.png" + way.place)) << run.emu().Row(24);
    const test_support::RgbImage graphics = test_support::ReadRgbPng((dir / "screen-002.png").string());
    ASSERT_EQ(std::make_pair(graphics.width, graphics.height), std::make_pair(640, 480));
    EXPECT_EQ(graphics.At(10, 10), VgaPalette[0]);
    EXPECT_EQ(graphics.At(50, 50), VgaPalette[1]);
    EXPECT_EQ(graphics.At(150, 240), VgaPalette[14]);
    run.Send("\x1b[21~");
    EXPECT_TRUE(WIFEXITED(run.Wait()));
  }
}

// A film still recording when the program is ended from outside (a signal,
// the terminal gone) lasts to that moment, though the host did not wake
// between (gyfedit's about box waits for a key): at least as long as the
// test saw pass between the note that it started and the signal.
TEST(Pty, AFilmLastsToTheEndOfTheProgram) {
  test_support::ScratchDir scratch(false, "pcfilmend");
  const std::filesystem::path& dir = scratch.path();
  PtyRun run({}, "truecolor", PC_GYFEDIT, "ABOUT", dir.c_str());
  run.Send("\x1b[17;5~");
  ASSERT_TRUE(run.ReadUntil([&] { return run.emu().Row(24).find("Filming gyfedit-001.mp4") != std::string::npos; }))
      << run.emu().Row(24);
  const auto started = std::chrono::steady_clock::now();
  run.Drain(700);
  const double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kill(run.pid(), SIGTERM);
  run.Wait();
  const film_test::Decoded film = film_test::DecodeVideo((dir / "gyfedit-001.mp4").string(), {});
  EXPECT_GE(film.length, seen - 1.0 / 70) << seen;
}

// A copy of the probe where no film encoders are (or a file that is no
// library is in their place): Ctrl+F6 says why in the note, the program goes
// on, and the whole message comes on standard error once the terminal is
// the person's again, never over the screen meanwhile.
TEST(Pty, CtrlF6WithoutTheFilmEncodersSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(PC_TERM_PROBE).parent_path();
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a broken module" : "no module");
    test_support::ScratchDir place(false, "pcnofilm");
    const fs::path probe = place.path() / "bin" / "term_probe";
    const fs::path module = (probe.parent_path() / fs::path(PC_FILM_MODULE).lexically_relative(built)).lexically_normal();
    fs::create_directories(probe.parent_path());
    fs::copy_file(PC_TERM_PROBE, probe);
    std::string why = "Film failed: the film encoders are not installed (no " + module.string() + ")";
    if (broken) {
      fs::create_directories(module.parent_path());
      test_support::WriteText(module, "not a shared library\n");
      why = "Film failed: the film encoders cannot be loaded: " + module.string() + ": ";
    }
    PtyRun run({}, "truecolor", probe.c_str(), "term_probe ready", place.path().c_str());
    run.Send("\x1b[17;5~");
    const std::string note = (" " + why).substr(0, 80);
    EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(24) == note; })) << run.emu().Row(24);
    EXPECT_EQ(run.emu().Row(0).find("term_probe ready"), 0u) << run.emu().Row(0);
    EXPECT_EQ(run.raw().find(why), std::string::npos);
    // The program goes on: keys reach it.
    run.Send("\x1bOP");
    EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("key 00 3B") != std::string::npos; }));
    run.Send("\x1b[21~");
    EXPECT_TRUE(WIFEXITED(run.Wait()));
    const std::size_t leave = run.raw().rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_NE(run.raw().find(why, leave), std::string::npos) << run.raw().substr(leave);
    std::size_t films = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(place.path())) films += e.path().extension() == ".mp4";
    EXPECT_EQ(films, 0u);
  }
}

TEST(Pty, KeysAndMouseReachTheMachine) {
  PtyRun run;
  run.Send("\x1bOP");  // F1: character 0, scan 3Bh
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("key 00 3B") != std::string::npos; }));
  run.Send("\x1b");  // a lone Esc, told by the timeout
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("key 1B 01") != std::string::npos; }));
  run.Send("\x1b" "d");  // Alt+D: character 0, scan 20h
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("key 00 20") != std::string::npos; }));
  run.Send("\xe2\x96\x92");  // a pasted shade block arrives as CP437 B1h
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("key B1 ") != std::string::npos; }));
  run.Send("\x1b[<0;11;6M");  // left press on column 11, row 6
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("mouse  80  40 buttons 1") != std::string::npos; }))
      << run.emu().Row(0);
  run.Send("\x1b[<0;11;6m");
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("buttons 0") != std::string::npos; }));
  run.Send("\x1b[21~");
  run.Wait();
}

// On the real clock too, two key flushes in a row take no time: a key typed
// 50 ms after them is there for the ReadKey that follows, at once.
TEST(Pty, AKeyTypedAfterADoubleFlushIsReadAtOnce) {
  PtyRun run;
  run.Drain(100);     // past the frame interval: the next change is shown at once
  run.Send("\x06");  // Ctrl+F: flush, flush, ReadKey
  ASSERT_TRUE(run.ReadUntil([&] { return run.emu().Row(1).find("flushing") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  run.Send("x");
  auto sent = Clock::now();
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(1).find("flushed") != std::string::npos; }, 2000));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  EXPECT_NE(run.emu().Row(1).find("flushed, read 78"), std::string::npos) << run.emu().Row(1);
  EXPECT_LT(took, 500);
  run.Send("\x1b[21~");
  run.Wait();
}

std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST(Pty, GraphicsAsBlocksSixelOrKitty) {
  {
    PtyRun run;
    run.Send("\x07");  // Ctrl+G: graphics mode, a blue arena
    EXPECT_TRUE(run.ReadUntil([&] {
      VTermScreenCell c = run.emu().Cell(12, 40);
      return run.emu().ToRgb(c.bg) == (Rgb{0x00, 0x00, 0xAA});
    })) << run.emu().Text();
    EXPECT_EQ(run.raw().find("\x1bP"), std::string::npos);
    EXPECT_EQ(run.raw().find("\x1b_Ga=T"), std::string::npos);
    run.Send("\x14");  // Ctrl+T: back to text
    EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("mouse") != std::string::npos; }));
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
  }
  {
    Answers a;
    a.sixel = true;
    PtyRun run(a);
    run.Send("\x07");
    EXPECT_TRUE(run.ReadUntil([&] { return run.raw().find("\x1bP0;1;0q") != std::string::npos; }));
    // The program goes on writing its text page: the image is not sent again.
    run.Send("abc");
    run.Drain(300);
    EXPECT_EQ(Count(run.raw(), "\x1bP0;1;0q"), 1u);
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
  }
  {
    // A terminal with both: kitty graphics, the image deleted when the
    // screen goes back to text and at the end.
    Answers a;
    a.sixel = true;
    a.kittyGraphics = true;
    PtyRun run(a);
    const std::string image = "\x1b_Ga=T,f=100";
    run.Send("\x07");
    EXPECT_TRUE(run.ReadUntil([&] { return run.raw().find(image) != std::string::npos; }));
    run.Send("abc");
    run.Drain(300);
    EXPECT_EQ(Count(run.raw(), image), 1u);
    EXPECT_EQ(run.raw().find("\x1bP0;1;0q"), std::string::npos);
    run.Send("\x14");
    EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(0).find("mouse") != std::string::npos; }));
    EXPECT_GT(run.raw().rfind(KittyDelete()), run.raw().rfind(image));
    run.Send("\x07");
    EXPECT_TRUE(run.ReadUntil([&] { return Count(run.raw(), image) == 2; }));
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
    EXPECT_GT(run.raw().rfind(KittyDelete()), run.raw().rfind(image));
  }
}

// After the first image only what changed goes: a sixel image of the cells
// around the change, placed at its cell, or an edit of the kitty image the
// terminal holds where it answered that it edits images (the whole image
// again where it did not).
TEST(Pty, GraphicsImagesSendWhatChanged) {
  struct Case {
    const char* what;
    bool sixel, kitty, edits;
    std::string image;  // how an image starts
    std::string part;   // how a part starts
  };
  const std::string edit = "\x1b_Ga=f,f=100,t=d,i=" + std::to_string(KittyImageId);
  const Case cases[] = {
      {"sixel", true, false, false, "\x1b[H\x1bP0;1;0q", "H\x1bP0;1;0q\"1;1;17;30"},
      {"kitty editing", true, true, true, "\x1b_Ga=T,", edit},
      {"kitty without edits", true, true, false, "\x1b_Ga=T,", "\x1b_Ga=T,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answers a;
    a.sixel = c.sixel;
    a.kittyGraphics = c.kitty;
    a.kittyEdits = c.edits;
    PtyRun run(a);
    run.Send("\x07");
    ASSERT_TRUE(run.ReadUntil([&] { return Count(run.raw(), c.image) == 1; }));
    run.Send("\x02");  // a square of 10x10 pixels at 100,300
    ASSERT_TRUE(run.ReadUntil([&] { return Count(run.raw(), c.part) == (c.image == c.part ? 2u : 1u); }));
    if (c.sixel && !c.kitty) {
      // 80x25 cells of 8x16: the image is 512x384, the square in it at
      // 80,240 to 88,248, a pixel to spare around it: 79,239 to 89,249, from
      // the top left of its cell (column 9, row 14) down in bands of 6.
      EXPECT_NE(run.raw().find("\x1b[15;10H\x1bP0;1;0q\"1;1;17;30"), std::string::npos);
    }
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
  }
}

// Attribute bit 7 is drawn by the host: the glyph shows in one phase and the
// background alone in the other, changing about every 228 ms.
TEST(Pty, BlinkDrawnByTheHost) {
  PtyRun run;
  // Code C1h of the probe's table (row 5, column 1): a blinking blue ┴ on red.
  auto shown = [&] { return run.emu().Glyph(5, 1) != U' '; };
  bool first = shown();
  EXPECT_TRUE(run.ReadUntil([&] { return shown() != first; }, 1000));
  auto firstChange = Clock::now();
  EXPECT_TRUE(run.ReadUntil([&] { return shown() == first; }, 1000));
  auto secondChange = Clock::now();
  double half = std::chrono::duration<double>(secondChange - firstChange).count();
  EXPECT_GT(half, 0.15);
  EXPECT_LT(half, 0.40);
  EXPECT_EQ(run.raw().find("\x1b[5m"), std::string::npos);  // never the terminal's own blink
  run.Send("\x1b[21~");
  run.Wait();
}

// A paste longer than the keyboard buffer arrives whole, box drawing
// included; typed keys beyond the buffer are lost as on a PC.
TEST(Pty, PasteArrivesWhole) {
  PtyRun run;
  EXPECT_NE(run.raw().find("\x1b[?2004h"), std::string::npos);
  std::string line = "pasted:\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 0123456789abcdefghijklmnopqrstuvwxyz";
  run.Send("\x1b[200~" + line + "\x1b[201~");
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).starts_with("pasted:??? 0123456789abcdefghijklmnopqrstuvwxyz"); }))
      << run.emu().Row(10);
  EXPECT_EQ(run.emu().Glyph(10, 7), U'\u250c');
  run.Send("\x1b[21~");
  run.Wait();
  EXPECT_NE(run.raw().rfind("\x1b[?2004l"), std::string::npos);
  run.ExpectRestored();
}

// Keys that arrive in one read without paste marks go in a few milliseconds
// apart, so a program that reads the keyboard gets every one of them; keys
// typed right after a paste wait behind it.
TEST(Pty, KeysTogetherAndAfterAPasteAllArrive) {
  PtyRun run;
  run.Send("Hello from the keyboard");  // 23 keys: more than the buffer holds
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).starts_with("Hello from the keyboard"); }))
      << run.emu().Row(10);
  std::string pasted(40, 'p');
  run.Send("\x1b[200~" + pasted + "\x1b[201~XYZ");
  std::string want = "Hello from the keyboard" + pasted + "XYZ";
  EXPECT_TRUE(run.ReadUntil([&] { return (run.emu().Row(10) + run.emu().Row(11)).starts_with(want); }))
      << run.emu().Row(10) << run.emu().Row(11);
  run.Send("\x1b[21~");
  run.Wait();
}

// A paste past the limit the README states rings the bell once (the
// terminal's own here, with no sound device) and loses the rest.
TEST(Pty, PastePastTheLimitRingsOnce) {
  PtyRun run;
  std::ptrdiff_t before = std::count(run.raw().begin(), run.raw().end(), '\a');
  run.Send("\x1b[200~" + std::string(65536 + 100, 'q') + "\x1b[201~");
  EXPECT_TRUE(run.ReadUntil([&] { return std::count(run.raw().begin(), run.raw().end(), '\a') > before; }, 20000));
  run.Drain(300);
  EXPECT_EQ(std::count(run.raw().begin(), run.raw().end(), '\a'), before + 1);
  run.Send("\x1b[21~");
  run.Wait();
}

TEST(Pty, ResizeBelowTheTextScreenAsksForMoreAndRedraws) {
  PtyRun run;
  run.Send("hello");
  ASSERT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).starts_with("hello"); }));
  run.Resize(20, 60);
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Text().find("at least 80 x 25") != std::string::npos; }))
      << run.emu().Text();
  run.Send("more");  // the program runs on meanwhile
  run.Resize(30, 100);
  EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).starts_with("hellomore"); })) << run.emu().Text();
  EXPECT_EQ(run.emu().Text().find("at least"), std::string::npos);
  run.Send("\x1b[21~");
  run.Wait();
  run.ExpectRestored();
}

// The video memory the headless runner records for a key script.
std::vector<unsigned char> HeadlessScreen(const std::string& script, const std::filesystem::path& dir) {
  std::filesystem::path bin = dir / "screen.bin";
  test_support::RunDosrun({"-C", dir.string(), "-e", script, "--bin", bin.string(), "gyfedit"});
  return test_support::ReadBytes(bin);
}

// Every cell the emulator shows (glyph and colours) against video memory.
void ExpectSameScreen(const Emulator& emu, const std::vector<unsigned char>& page, int mouseCol, int mouseRow) {
  ASSERT_EQ(page.size(), 4000u);
  int bad = 0;
  for (int r = 0; r < 25 && bad < 10; ++r) {
    for (int c = 0; c < 80 && bad < 10; ++c) {
      unsigned char ch = test_support::CellChar(page.data(), c + 1, r + 1);
      unsigned char attr = test_support::CellAttr(page.data(), c + 1, r + 1);
      if (c == mouseCol && r == mouseRow) attr ^= 0x77;
      int fg = attr & 15, bg = (attr >> 4) & 7;
      char32_t glyph = Cp437ToUnicode(ch);
      VTermScreenCell cell = emu.Cell(r, c);
      bool visible = glyph != U' ' && fg != bg;
      char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      bool ok = emu.ToRgb(cell.bg) == VgaPalette[bg] && (visible ? shown == glyph && emu.ToRgb(cell.fg) == VgaPalette[fg] : shown == U' ');
      if (!ok) {
        ++bad;
        ADD_FAILURE() << "cell " << c << "," << r << ": video memory " << int(ch) << "/" << int(attr) << ", the terminal shows U+"
                      << std::hex << static_cast<unsigned>(shown);
      }
    }
  }
}

// The real editor on the terminal host shows exactly the video memory that
// the headless host records for the same keys: after typing, with the help
// window open, and after it closed again.
TEST(Pty, GyfeditShowsWhatVideoMemoryHolds) {
  test_support::ScratchDir scratch(false, "pcterm");
  const std::filesystem::path& dir = scratch.path();
  for (const char* colors : {"truecolor", "palette"}) {
    SCOPED_TRACE(colors);
    PtyRun run({}, colors, PC_GYFEDIT, "ABOUT", dir.c_str());
    const int mouseCol = 40, mouseRow = 12;  // the driver's cursor after its reset
    run.Drain(300);  // the first frame is large: the pty hands it over in pieces
    ExpectSameScreen(run.emu(), HeadlessScreen("wait 300", dir), -1, -1);
    run.Send("\r");
    run.Drain(300);
    run.Send("Hello, terminal");
    run.ReadUntil([&] { return run.emu().Row(0).starts_with("Hello, terminal"); });
    run.Drain(100);
    std::string typed = "wait 300; key Enter; wait 300; text \"Hello, terminal\"";
    ExpectSameScreen(run.emu(), HeadlessScreen(typed + "; wait 100", dir), mouseCol, mouseRow);
    run.Send("\x1bOP");  // F1
    run.ReadUntil([&] { return run.emu().Text().find("GYF HELP") != std::string::npos; });
    run.Drain(100);
    ExpectSameScreen(run.emu(), HeadlessScreen(typed + "; key F1; wait 100", dir), mouseCol, mouseRow);
    run.Send("\x1b");
    run.ReadUntil([&] { return run.emu().Text().find("GYF HELP") == std::string::npos; });
    run.Drain(100);
    ExpectSameScreen(run.emu(), HeadlessScreen(typed + "; key F1; wait 100; key Esc; wait 100", dir), mouseCol, mouseRow);
    run.Send("\x1b[21~");
    run.Wait();
    run.ExpectRestored();
  }
}

// gyfview's empty name reads the standard input. Where that is the terminal
// the host drives, lines typed on the PC's keyboard come in, echoed in the
// prompt: Ctrl+Z ends the file (the picture is short: code 100), Ctrl+C the
// program. A pipe is read as it is, and while the program waits on it a
// signal ends it. Every time the terminal is left as it was (the suspend
// key the console's read took over given back too).
TEST(Pty, TheViewerReadsTheConsoleOrAPipeAndEndsOnItsKeysOrASignal) {
  struct Case {
    const char* name;
    bool pipe;
    std::function<void(PtyRun&)> end;
    int exitCode;
    bool kitty = false;  // the terminal speaks the kitty keyboard protocol: Ctrl+Z is no signal key
  };
  const Case cases[] = {
      {"Ctrl+Z", false, [](PtyRun& r) { r.Send("\x1a"); }, 100},
      {"Ctrl+Z, kitty keyboard", false, [](PtyRun& r) { r.Send("\x1b[122;5u"); }, 100, true},
      {"Ctrl+C", false, [](PtyRun& r) { r.Send("\x03"); }, 130},
      {"SIGTERM on a pipe", true, [](PtyRun& r) { kill(r.pid(), SIGTERM); }, 143},
      {"SIGINT on a pipe", true, [](PtyRun& r) { kill(r.pid(), SIGINT); }, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pipeFds[2] = {-1, -1};
    if (c.pipe) {
      ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    }
    Answers answers;
    answers.kitty = c.kitty;
    PtyRun run(answers, "truecolor", PC_GYFVIEW, "Glyphomatics", nullptr, {}, pipeFds[0]);
    run.Send("\r");
    if (c.pipe) {
      // The first bytes of a picture go in; once they are taken, the
      // program is inside its read and waits for the rest.
      ASSERT_EQ(write(pipeFds[1], "0123456789", 10), 10);
      int left = 10;
      for (int i = 0; i < 500 && left > 0; ++i) {
        run.Drain(10);
        ioctl(pipeFds[1], FIONREAD, &left);
      }
      ASSERT_EQ(left, 0) << "the viewer did not read its standard input";
      run.Drain(100);
    } else {
      run.Send("hello");
      EXPECT_TRUE(run.ReadUntil([&] { return run.emu().Row(10).find("hello") != std::string::npos; }))
          << "the typing is not echoed in the prompt: " << run.emu().Row(10);
    }
    c.end(run);
    int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    run.ExpectRestored();
    if (c.exitCode == 100) {
      EXPECT_NE(run.raw().find("Runtime error 100 at "), std::string::npos);
    }
    for (int fd : pipeFds) {
      if (fd >= 0) close(fd);
    }
  }
}

}  // namespace
}  // namespace pc::terminal
