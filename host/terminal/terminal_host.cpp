#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>
#include <vector>

#include "host/audio/speaker_audio.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/screen_writer.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga_palette.h"
#include "platform/vga_timing.h"

namespace pc::terminal {
namespace {

constexpr Nanos FrameInterval = NanosPerSecond / 60;
constexpr Nanos SixelFrameInterval = NanosPerSecond / 30;
constexpr Nanos EscapeTimeout = 10 * NanosPerMilli;
constexpr Nanos CheapPumpInterval = NanosPerMilli;
constexpr Nanos QueryTimeout = 250 * NanosPerMilli;
constexpr Nanos BellInterval = 100 * NanosPerMilli;
// After input reaches the machine, this many polls pass before the host
// sleeps in a busy wait: a program that polls the same place from two loops
// (the editor reads the mouse through one helper in its main loop and in its
// paint wait) looks busy before it has acted on the input.
constexpr unsigned PollsBeforeSleep = 8;
// Queued mouse reports are handed over this many polls apart, so that a
// program that reads the mouse now and then still sees each of them.
constexpr unsigned PollsPerMouseReport = 6;
constexpr unsigned BellDivisor = 0x533;  // the BIOS beep, about 896 Hz
constexpr Nanos BellLength = 125 * NanosPerMilli;

Nanos MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * NanosPerSecond + static_cast<Nanos>(ts.tv_nsec);
}

// ---- What signal handlers may touch ---------------------------------------------
//
// Only async-signal-safe things: flags, write(2), tcsetattr(3) and the bytes
// of the restore sequence prepared in advance.

struct RestoreState {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  char seq[1024] = {};
  std::size_t len = 0;
};
RestoreState g_restore;

volatile std::sig_atomic_t g_stopSignal = 0;  // a terminating signal arrived
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_resized = 0;
// A signal may land on another thread (the audio device's): the handler also
// writes a byte here, which the idle wait watches.
int g_wakeRead = -1, g_wakeWrite = -1;

void Wake() {
  if (g_wakeWrite >= 0) {
    char b = 0;
    (void)!::write(g_wakeWrite, &b, 1);
  }
}

void RestoreFromAnywhere() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  std::size_t done = 0;
  while (done < g_restore.len) {
    ssize_t n = ::write(g_restore.fd, g_restore.seq + done, g_restore.len - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{g_restore.fd, POLLOUT, 0};
      if (::poll(&p, 1, 200) <= 0) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.saved);
}

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_oldStop[4];
struct sigaction g_oldCrash[5];
struct sigaction g_oldTstp, g_oldCont, g_oldWinch;

void OnStopSignal(int sig) {
  if (g_stopSignal != 0) {
    // The program did not reach its idle point since the first one: leave now.
    RestoreFromAnywhere();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_stopSignal = sig;
  int saved = errno;
  Wake();
  errno = saved;
}

void OnCrashSignal(int sig) {
  int saved = errno;
  RestoreFromAnywhere();
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) {
    if (CrashSignals[i] == sig) ::sigaction(sig, &g_oldCrash[i], nullptr);
  }
  errno = saved;
  std::raise(sig);  // delivered to the previous handler (or the default) once this one returns
}

void OnTstp(int) {
  g_suspend = 1;
  int saved = errno;
  Wake();
  errno = saved;
}
void OnCont(int) {
  g_continued = 1;
  int saved = errno;
  Wake();
  errno = saved;
}
void OnWinch(int) {
  g_resized = 1;
  int saved = errno;
  Wake();
  errno = saved;
}

void InstallHandlers() {
  if (g_wakeRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_wakeRead = fds[0];
      g_wakeWrite = fds[1];
    }
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal wakes the idle wait
  sa.sa_handler = OnStopSignal;
  for (std::size_t i = 0; i < std::size(StopSignals); ++i) ::sigaction(StopSignals[i], &sa, &g_oldStop[i]);
  sa.sa_handler = OnCrashSignal;
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) ::sigaction(CrashSignals[i], &sa, &g_oldCrash[i]);
  sa.sa_handler = OnTstp;
  ::sigaction(SIGTSTP, &sa, &g_oldTstp);
  sa.sa_handler = OnCont;
  ::sigaction(SIGCONT, &sa, &g_oldCont);
  sa.sa_handler = OnWinch;
  ::sigaction(SIGWINCH, &sa, &g_oldWinch);
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(StopSignals); ++i) ::sigaction(StopSignals[i], &g_oldStop[i], nullptr);
  for (std::size_t i = 0; i < std::size(CrashSignals); ++i) ::sigaction(CrashSignals[i], &g_oldCrash[i], nullptr);
  ::sigaction(SIGTSTP, &g_oldTstp, nullptr);
  ::sigaction(SIGCONT, &g_oldCont, nullptr);
  ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
}

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// How the VGA colours reach the terminal.
enum class Colors : std::uint8_t {
  Ansi16,     // the terminal's own 16 colours
  TrueColor,  // 24-bit SGR, exact, 30-odd bytes a colour change
  Palette,    // the terminal's 16 colours loaded with the VGA values (OSC 4)
              // and given back at the end: exact and as short as Ansi16
};

bool DirectColorTerminal() {
  std::string_view term = Env("TERM");
  if (term == "linux" || term.starts_with("vt") || term == "dumb") return false;
  std::string_view ct = Env("COLORTERM");
  if (ct == "truecolor" || ct == "24bit") return true;
  if (term.ends_with("-direct") || Contains(term, "kitty") || Contains(term, "foot") ||
      Contains(term, "wezterm") || Contains(term, "alacritty") || Contains(term, "ghostty")) {
    return true;
  }
  if (!Env("KONSOLE_VERSION").empty() || !Env("WT_SESSION").empty()) return true;
  std::string_view vte = Env("VTE_VERSION");
  if (!vte.empty() && std::atoi(std::string(vte).c_str()) >= 3600) return true;
  std::string_view prog = Env("TERM_PROGRAM");
  return prog == "WezTerm" || prog == "iTerm.app" || prog == "vscode";
}

Colors ColorsFromEnvironment() {
  std::string_view forced = Env("PCHOST_COLORS");
  if (forced == "16") return Colors::Ansi16;
  if (forced == "truecolor" || forced == "24bit") return Colors::TrueColor;
  if (forced == "palette") return Colors::Palette;
  if (!DirectColorTerminal()) return Colors::Ansi16;
  // A multiplexer keeps one palette for all its windows: there the colours
  // go as 24-bit values and the palette is left alone.
  std::string_view term = Env("TERM");
  if (!Env("TMUX").empty() || !Env("STY").empty() || term.starts_with("tmux") || term.starts_with("screen")) {
    return Colors::TrueColor;
  }
  return Colors::Palette;
}

std::string PaletteSetting() {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int c = 0; c < 16; ++c) {
    // ANSI colour c is DOS colour c with the red and blue bits swapped.
    const Rgb& rgb = VgaPalette[(c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2)];
    out += "\x1b]4;" + std::to_string(c) + ";rgb:";
    for (std::uint8_t v : {rgb.r, rgb.g, rgb.b}) {
      if (out.back() != ':') out += '/';
      out += hex[v >> 4];
      out += hex[v & 15];
    }
    out += "\x1b\\";
  }
  return out;
}

class TerminalHost final : public Host {
 public:
  TerminalHost(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  ~TerminalHost() override;

  bool Start(std::string& whyNot);

  Nanos Now() override { return MonotonicNow() - start_; }
  void Idle(const IdleRequest& request) override;
  void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) override;
  void Bell() override;
  void ProgramEnded() override;

 private:
  enum class Shown : std::uint8_t { None, Text, Blocks, Sixel, Message };

  int fd_;
  termios saved_;
  Nanos start_ = MonotonicNow();
  InputDecoder decoder_;
  ScreenWriter writer_;
  std::vector<InputEvent> events_;
  std::string out_;
  Frame frame_;

  // What the terminal can do.
  Colors colors_ = Colors::Ansi16;
  std::array<std::string, 16> userPalette_;  // the terminal's colours as it answered, to give back
  bool linuxConsole_ = false;
  bool sixel_ = false;
  bool synchronized_ = false;
  bool kitty_ = false;
  int cellW_ = 0, cellH_ = 0;  // pixels, 0 unknown
  int cols_ = 80, rows_ = 25;
  bool gotAttributes_ = false;

  // Presentation state.
  bool set_ = false;  // the terminal is in our modes
  Shown shown_ = Shown::None;
  std::uint64_t shownVersion_ = ~0ull;
  bool shownBlink_ = true;
  bool dirty_ = true;
  Nanos lastFrame_ = 0;
  bool everPresented_ = false;
  Nanos lastPump_ = 0;
  Nanos lastByte_ = 0;
  Nanos lastBell_ = 0;
  bool hostGone_ = false;
  // Where the graphics image sits, for mapping the mouse: cells or pixels.
  int imgX_ = 0, imgY_ = 0, imgW_ = 0, imgH_ = 0;
  std::vector<Byte> sentImage_;  // the framebuffer as last sent as an image
  bool imgInPixels_ = false;
  std::vector<InputEvent> early_;  // input that came before the program ran
  // Mouse reports wait here, one taken each time the program has polled a
  // few times at the previous position: a polling program sees every cell of
  // a drag.
  std::deque<InputEvent> mouseQueue_;
  unsigned pollsSinceMouse_ = 1000;
  unsigned pollsSinceInput_ = 1000;
  // Pasted text goes into the keyboard buffer as the program makes room: a
  // paste is not typing, and the 15-key buffer would lose most of it.
  bool pasting_ = false;
  bool pastedReturn_ = false;
  std::deque<InputEvent> pasteQueue_;
  std::unique_ptr<audio::SpeakerAudio> audio_;
  Nanos bellOffAt_ = 0;

  void OpenAudio();
  void EndBell(Nanos now);
  void SetUpModes(bool withQueries);
  void Restore();
  void PrepareRestoreSequence();
  bool WriteAll(std::string_view data);
  void UpdateSize();
  void HandleSignals();
  void Suspend();
  // Reads what the terminal sent; returns true when an input event reached the machine.
  bool Pump(Nanos now, bool deliver);
  bool Dispatch(const InputEvent& e, bool deliver);
  bool ApplyMouse(const InputEvent& e);
  bool NextMouse();
  bool FeedPaste();
  bool Deliver(const InputEvent& e);
  void Present(Nanos now);
  void Wait(Nanos now, Nanos deadline);
};

bool TerminalHost::Start(std::string& whyNot) {
  std::string_view term = Env("TERM");
  linuxConsole_ = term == "linux";
  colors_ = ColorsFromEnvironment();
  decoder_ = InputDecoder(static_cast<unsigned char>(saved_.c_cc[VERASE]));
  UpdateSize();
  InstallHandlers();
  SetUpModes(true);
  if (hostGone_) {
    Restore();
    whyNot = "the terminal does not take output";
    return false;
  }
  // Wait for the answers; every terminal answers the attribute query, which
  // was asked last.
  Nanos until = MonotonicNow() + QueryTimeout;
  while (!gotAttributes_ && !hostGone_) {
    Nanos now = MonotonicNow();
    if (now >= until) break;
    pollfd p{fd_, POLLIN, 0};
    timespec ts{0, static_cast<long>(std::min<Nanos>(until - now, 50 * NanosPerMilli))};
    if (::ppoll(&p, 1, &ts, nullptr) > 0) Pump(MonotonicNow() - start_, false);
    if (g_stopSignal) break;
  }
  if (kitty_) WriteAll("\x1b[>1u");  // disambiguate: Esc and Alt/Ctrl keys as CSI u
  if (colors_ == Colors::Palette) WriteAll(PaletteSetting());
  PrepareRestoreSequence();
  OpenAudio();

  std::string_view forced = Env("PCHOST_GRAPHICS");
  if (forced == "blocks") sixel_ = false;
  if (sixel_ && (cellW_ <= 0 || cellH_ <= 0)) sixel_ = false;  // no way to size the image
  if (forced == "sixel") {
    sixel_ = true;
    if (cellW_ <= 0 || cellH_ <= 0) {  // a guess: the VGA's own cell
      cellW_ = 8;
      cellH_ = 16;
    }
  }
  ScreenWriter::Options options;
  options.colors = colors_ == Colors::TrueColor ? ColorMode::TrueColor : ColorMode::Ansi16;
  options.synchronized = synchronized_;
  options.cursorShape = !linuxConsole_;
  writer_.SetOptions(options);
  return true;
}

TerminalHost::~TerminalHost() {
  EndBell(~Nanos{0});
  audio_.reset();
  Restore();
  RemoveHandlers();
  ::close(fd_);
}

void TerminalHost::SetUpModes(bool withQueries) {
  termios raw = saved_;
  // Signals stay with the terminal's keys: Ctrl+C ends, Ctrl+Z suspends.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK | PARMRK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSAFLUSH, &raw);
  set_ = true;
  g_restore.fd = fd_;
  g_restore.saved = saved_;
  PrepareRestoreSequence();
  g_restore.active = 1;

  std::string setup = "\x1b[?1049h\x1b[?25l\x1b[?7l";
  setup += "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?2004h";
  if (withQueries) {
    if (!linuxConsole_) setup += "\x1b[?u\x1b[?2026$p\x1b[16t";
    if (colors_ == Colors::Palette) {
      for (int c = 0; c < 16; ++c) setup += "\x1b]4;" + std::to_string(c) + ";?\x1b\\";
    }
    setup += "\x1b[c";
  } else {
    if (kitty_) setup += "\x1b[>1u";
    if (colors_ == Colors::Palette) setup += PaletteSetting();
  }
  WriteAll(setup);
  writer_.Invalidate();
  shown_ = Shown::None;
  dirty_ = true;
}

void TerminalHost::PrepareRestoreSequence() {
  // CAN first: it ends any sequence a frame was cut off in.
  std::string seq = "\x18\x1b\\";
  if (synchronized_) seq += "\x1b[?2026l";
  seq += "\x1b[0m\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
  if (kitty_) seq += "\x1b[<u";
  if (!linuxConsole_) seq += "\x1b[0 q";
  if (colors_ == Colors::Palette) {
    bool all = std::all_of(userPalette_.begin(), userPalette_.end(), [](const std::string& c) { return !c.empty(); });
    if (all) {
      for (int c = 0; c < 16; ++c) seq += "\x1b]4;" + std::to_string(c) + ";" + userPalette_[c] + "\x1b\\";
    } else {
      seq += "\x1b]104\x1b\\";  // the terminal's configured colours
    }
  }
  // The Linux console has no alternate screen: the picture is cleared instead.
  if (linuxConsole_) seq += "\x1b[H\x1b[2J";
  seq += "\x1b[?7h\x1b[?25h\x1b[?1049l";
  std::size_t n = std::min(seq.size(), sizeof g_restore.seq);
  std::memcpy(g_restore.seq, seq.data(), n);
  g_restore.len = n;
}

void TerminalHost::Restore() {
  if (!set_) return;
  set_ = false;
  RestoreFromAnywhere();
}

bool TerminalHost::WriteAll(std::string_view data) {
  if (hostGone_) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (g_stopSignal) return false;
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      if (g_stopSignal) return false;
      continue;
    }
    hostGone_ = true;
    return false;
  }
  return true;
}

void TerminalHost::UpdateSize() {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cellW_ = ws.ws_xpixel / ws.ws_col;
      cellH_ = ws.ws_ypixel / ws.ws_row;
    }
  }
}

void TerminalHost::Suspend() {
  Restore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &ours, nullptr);
  g_continued = 0;
  tcgetattr(fd_, &saved_);  // the shell may have changed the modes meanwhile
  UpdateSize();
  SetUpModes(false);
}

void TerminalHost::HandleSignals() {
  if (g_stopSignal != 0) {
    int sig = g_stopSignal;
    StopRun stop;
    stop.why = StopRun::Why::Signal;
    stop.exitCode = 128 + sig;
    throw stop;
  }
  if (hostGone_) {
    StopRun stop;
    stop.why = StopRun::Why::HostClosed;
    stop.exitCode = 128 + SIGHUP;
    throw stop;
  }
  if (g_suspend) {
    g_suspend = 0;
    Suspend();
  }
  if (g_continued) {
    // Stopped by something else than our own suspension: the modes may be gone.
    g_continued = 0;
    if (set_) SetUpModes(false);
  }
  if (g_resized) {
    g_resized = 0;
    UpdateSize();
    writer_.Invalidate();
    shown_ = Shown::None;
    dirty_ = true;
  }
}

bool TerminalHost::Pump(Nanos now, bool deliver) {
  lastPump_ = now;
  bool delivered = false;
  if (deliver && !early_.empty()) {
    for (const InputEvent& e : early_) delivered |= Dispatch(e, true);
    early_.clear();
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      lastByte_ = now;
      events_.clear();
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), events_);
      for (const InputEvent& e : events_) delivered |= Dispatch(e, deliver);
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    hostGone_ = true;  // end of file or an error: the terminal went away
    break;
  }
  if (decoder_.Pending() && now - lastByte_ >= EscapeTimeout) {
    events_.clear();
    decoder_.Flush(events_);
    for (const InputEvent& e : events_) delivered |= Dispatch(e, deliver);
  }
  return delivered;
}

bool TerminalHost::Dispatch(const InputEvent& e, bool deliver) {
  switch (e.type) {
    case InputEvent::Type::Attributes:
      gotAttributes_ = true;
      sixel_ = sixel_ || e.sixel;
      return false;
    case InputEvent::Type::KeyboardFlags:
      if (!gotAttributes_) kitty_ = true;
      return false;
    case InputEvent::Type::ModeReport:
      if (e.mode == 2026 && (e.value == 1 || e.value == 2)) synchronized_ = true;
      return false;
    case InputEvent::Type::PaletteColor:
      // Kept only while the host's own colours are not yet loaded.
      if (e.mode >= 0 && e.mode < 16 && !gotAttributes_ && e.colour.size() < 40) {
        bool plain = std::all_of(e.colour.begin(), e.colour.end(), [](char ch) {
          return std::isalnum(static_cast<unsigned char>(ch)) || ch == ':' || ch == '/' || ch == '#';
        });
        if (plain) userPalette_[e.mode] = e.colour;
      }
      return false;
    case InputEvent::Type::CellPixels:
      if (e.width > 0 && e.height > 0) {
        cellW_ = e.width;
        cellH_ = e.height;
      }
      return false;
    default:
      break;
  }
  if (!deliver) {
    early_.push_back(e);
    return false;
  }
  if (e.type == InputEvent::Type::PasteStart || e.type == InputEvent::Type::PasteEnd) {
    pasting_ = e.type == InputEvent::Type::PasteStart;
    pastedReturn_ = false;
    return false;
  }
  if (pasting_ && (e.type == InputEvent::Type::Text || e.type == InputEvent::Type::Key)) {
    // Line ends of pasted text are Enter, once for CR LF.
    bool lf = e.type == InputEvent::Type::Key && e.key == HostKey::J && e.mods == ModCtrl;
    bool cr = e.type == InputEvent::Type::Key && e.key == HostKey::Enter;
    if (lf && pastedReturn_) {
      pastedReturn_ = false;
      return false;
    }
    pastedReturn_ = cr;
    InputEvent k = e;
    if (lf) {
      k.key = HostKey::Enter;
      k.mods = ModNone;
    }
    if (pasteQueue_.size() < 65536) pasteQueue_.push_back(k);
    return FeedPaste();
  }
  return Deliver(e);
}

bool TerminalHost::FeedPaste() {
  Keyboard& keys = TheMachine().keyboard();
  bool any = false;
  while (!pasteQueue_.empty() && keys.Size() < Keyboard::Capacity) {
    any |= Deliver(pasteQueue_.front());
    pasteQueue_.pop_front();
  }
  return any;
}

bool TerminalHost::Deliver(const InputEvent& e) {
  Machine& m = TheMachine();
  switch (e.type) {
    case InputEvent::Type::Key: {
      // With the kitty protocol the terminal no longer turns Ctrl+C, Ctrl+Z
      // and Ctrl+\ into signals; they keep their meaning here.
      if (kitty_ && (e.mods & ~ModShift) == ModCtrl && e.key >= HostKey::A && e.key <= HostKey::Z) {
        auto ctrl = static_cast<cc_t>(static_cast<int>(e.key) - static_cast<int>(HostKey::A) + 1);
        if ((saved_.c_lflag & ISIG) != 0) {
          if (ctrl == saved_.c_cc[VINTR]) { ::kill(::getpid(), SIGINT); return false; }
          if (ctrl == saved_.c_cc[VQUIT]) { ::kill(::getpid(), SIGQUIT); return false; }
          if (ctrl == saved_.c_cc[VSUSP]) { g_suspend = 1; return false; }
        }
      }
      m.keyboard().PressKey(e.key, e.mods);
      return true;
    }
    case InputEvent::Type::Text: {
      if (auto b = UnicodeToCp437(e.text); b && *b >= 0x20) {
        m.keyboard().TypeChar(*b);
        return true;
      }
      return false;
    }
    case InputEvent::Type::Mouse:
      if (mouseQueue_.size() >= 64) {
        // Far behind: a move that changes no button is dropped.
        if (mouseQueue_.back().buttons == e.buttons) mouseQueue_.pop_back();
      }
      mouseQueue_.push_back(e);
      return NextMouse();
    default:
      return false;
  }
}

bool TerminalHost::NextMouse() {
  if (mouseQueue_.empty() || pollsSinceMouse_ < PollsPerMouseReport) return false;
  InputEvent e = mouseQueue_.front();
  mouseQueue_.pop_front();
  pollsSinceMouse_ = 0;
  return ApplyMouse(e);
}

bool TerminalHost::ApplyMouse(const InputEvent& e) {
  Machine& m = TheMachine();
  switch (e.type) {
    case InputEvent::Type::Mouse: {
      int x = 0, y = 0;
      if (!m.Graphics()) {
        x = std::clamp(e.col, 0, TextCols - 1) * 8;
        y = std::clamp(e.row, 0, TextRows - 1) * 8;
      } else if (imgW_ > 0 && imgH_ > 0) {
        // The middle of the cell, in the image's own pixels.
        double px = imgInPixels_ ? (e.col + 0.5) * cellW_ : e.col + 0.5;
        double py = imgInPixels_ ? (e.row + 0.5) * cellH_ : (e.row + 0.5) * 2;
        x = static_cast<int>((px - imgX_) * GraphWidth / imgW_);
        y = static_cast<int>((py - imgY_) * GraphHeight / imgH_);
      }
      m.mouse().MoveTo(x, y);
      m.mouse().SetButtons(e.buttons);
      return true;
    }
    default:
      return false;
  }
}

void TerminalHost::Present(Nanos now) {
  if (hostGone_) return;
  Machine& m = TheMachine();
  DisplayView view = m.Display();
  bool blinkOn = BlinkOnAt(now);
  bool blinkMatters = !view.graphics && blinkOn != shownBlink_ && AnyCellBlinks(view);
  if (!dirty_ && view.version == shownVersion_ && !blinkMatters) return;
  dirty_ = true;
  bool sixelNow = view.graphics && sixel_ && cellW_ > 0 && cols_ * cellW_ >= 320 && (rows_ - 1) * cellH_ >= 240;
  Nanos interval = sixelNow ? SixelFrameInterval : FrameInterval;
  if (everPresented_ && now - lastFrame_ < interval) return;

  out_.clear();
  Shown want;
  if (!view.graphics && (cols_ < TextCols || rows_ < TextRows)) {
    want = Shown::Message;
  } else if (view.graphics && !sixelNow && (cols_ < 64 || rows_ < 24)) {
    want = Shown::Message;
  } else {
    want = !view.graphics ? Shown::Text : sixelNow ? Shown::Sixel : Shown::Blocks;
  }
  if (want != shown_ && (shown_ == Shown::Sixel || want == Shown::Sixel)) writer_.Invalidate();

  switch (want) {
    case Shown::Message: {
      std::string text = "Please make this window at least " +
                         std::string(view.graphics ? "64 x 24" : "80 x 25") + " characters (now " +
                         std::to_string(cols_) + " x " + std::to_string(rows_) + ").";
      ComposeMessage(text, cols_, rows_, frame_);
      writer_.Render(frame_, out_);
      break;
    }
    case Shown::Text:
      ComposeText(view, blinkOn, cols_, rows_, frame_);
      writer_.Render(frame_, out_);
      break;
    case Shown::Blocks: {
      ComposeBlocks(view, cols_, rows_, frame_);
      writer_.Render(frame_, out_);
      int w = std::min(cols_, rows_ * 2 * 4 / 3);
      int h = w * 3 / 4;
      imgInPixels_ = false;
      imgW_ = w;
      imgH_ = h;
      imgX_ = (cols_ - w) / 2;
      imgY_ = 2 * ((rows_ - (h + 1) / 2) / 2);
      break;
    }
    case Shown::Sixel: {
      // The display's version moves with everything shown; an image is
      // resent only when its pixels changed.
      bool same = shown_ == Shown::Sixel && sentImage_.size() == static_cast<std::size_t>(GraphWidth * GraphHeight) &&
                  std::memcmp(sentImage_.data(), view.framebuffer, sentImage_.size()) == 0;
      if (same) break;
      sentImage_.assign(view.framebuffer, view.framebuffer + GraphWidth * GraphHeight);
      if (shown_ != Shown::Sixel) {
        // Clear the screen once; the image then covers its own area every frame.
        frame_.Resize(cols_, rows_);
        frame_.cursorVisible = false;
        writer_.Render(frame_, out_);
      }
      int maxW = cols_ * cellW_, maxH = (rows_ - 1) * cellH_;
      int w = std::min(GraphWidth, std::min(maxW, maxH * 4 / 3));
      int h = w * 3 / 4;
      h -= h % 6;
      if (synchronized_) out_ += "\x1b[?2026h";
      out_ += "\x1b[H";
      EncodeSixel(view, maxW, maxH, out_);
      if (synchronized_) out_ += "\x1b[?2026l";
      writer_.ForgetCursor();
      imgInPixels_ = true;
      imgX_ = imgY_ = 0;
      imgW_ = w;
      imgH_ = h;
      break;
    }
    default:
      break;
  }
  shown_ = want;
  if (!out_.empty()) WriteAll(out_);
  shownVersion_ = view.version;
  shownBlink_ = blinkOn;
  dirty_ = false;
  lastFrame_ = now;
  everPresented_ = true;
}

void TerminalHost::Wait(Nanos now, Nanos deadline) {
  if (dirty_) deadline = std::min(deadline, lastFrame_ + FrameInterval);
  if (decoder_.Pending()) deadline = std::min(deadline, lastByte_ + EscapeTimeout);
  if (shown_ == Shown::Text) {
    if (AnyCellBlinks(TheMachine().Display())) deadline = std::min(deadline, NextBlinkChange(now));
  }
  if (bellOffAt_ != 0) deadline = std::min(deadline, bellOffAt_);
  pollfd p[2] = {{fd_, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
  nfds_t count = g_wakeRead >= 0 ? 2 : 1;
  if (deadline == ~Nanos{0}) {
    ::ppoll(p, count, nullptr, nullptr);
  } else {
    Nanos wait = deadline > now ? deadline - now : 0;
    timespec ts{static_cast<time_t>(wait / NanosPerSecond), static_cast<long>(wait % NanosPerSecond)};
    ::ppoll(p, count, &ts, nullptr);
  }
  if (count == 2 && (p[1].revents & POLLIN)) {
    char drain[64];
    while (::read(g_wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hostGone_ = (p[0].revents & POLLIN) == 0;
}

void TerminalHost::Idle(const IdleRequest& request) {
  HandleSignals();
  ++pollsSinceMouse_;
  ++pollsSinceInput_;
  Nanos now = Now();
  if (NextMouse() | (!pasteQueue_.empty() && FeedPaste())) {
    pollsSinceInput_ = 0;
    return;
  }
  // A program that waits without reading keys while pasted text fills its
  // buffer may sleep: the rest of the paste waits for it.
  bool busy = request.busy && pollsSinceInput_ >= PollsBeforeSleep && mouseQueue_.empty();
  if (request.kind == IdleRequest::Kind::Input && !busy) {
    if (now - lastPump_ < CheapPumpInterval && early_.empty()) return;
    if (Pump(now, true)) pollsSinceInput_ = 0;
    Present(now);
    return;
  }
  if (Pump(now, true)) {
    pollsSinceInput_ = 0;
    Present(now);
    return;
  }
  Present(now);
  Nanos deadline = request.kind == IdleRequest::Kind::Time ? request.until : ~Nanos{0};
  if (request.kind == IdleRequest::Kind::Time && now >= deadline) return;
  Wait(now, deadline);
  HandleSignals();
  now = Now();
  EndBell(now);
  if (Pump(now, true)) pollsSinceInput_ = 0;
  Present(now);
}

void TerminalHost::OpenAudio() {
  // Over SSH the machine's speakers are not the user's: silent unless asked.
  std::string_view wanted = Env("PCHOST_AUDIO");
  bool remote = !Env("SSH_CONNECTION").empty() || !Env("SSH_TTY").empty();
  if (wanted == "off" || (remote && wanted != "on")) return;
  std::string why;
  audio_ = audio::SpeakerAudio::Open(
      audio::SpeakerAudio::Clock::time_point(std::chrono::nanoseconds(start_)), why);
}

void TerminalHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  (void)hz;
  bellOffAt_ = 0;  // the program takes the speaker over from a bell
  if (audio_) audio_->SpeakerChanged(at, divisor);
}

void TerminalHost::EndBell(Nanos now) {
  if (bellOffAt_ == 0 || now < bellOffAt_) return;
  if (audio_ && TheMachine().SpeakerDivisor() == 0) audio_->SpeakerChanged(bellOffAt_, 0);
  bellOffAt_ = 0;
}

void TerminalHost::ProgramEnded() {
  EndBell(~Nanos{0});
  Restore();
}

// Character 7: the PC beeps through its speaker; without an audio device the
// terminal's own bell stands in (never for the program's tones).
void TerminalHost::Bell() {
  Nanos now = Now();
  if (audio_) {
    if (TheMachine().SpeakerDivisor() != 0) return;
    audio_->SpeakerChanged(now, BellDivisor);
    bellOffAt_ = now + BellLength;
    return;
  }
  if (lastBell_ != 0 && now - lastBell_ < BellInterval) return;
  lastBell_ = now;
  WriteAll("\a");
}

}  // namespace

std::unique_ptr<Host> OpenDevice(const std::string& path, std::string& whyNot) {
  std::string_view term = Env("TERM");
  if (term == "dumb") {
    whyNot = "TERM=dumb: the terminal cannot place the cursor";
    return nullptr;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    whyNot = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
    whyNot = path + " is not a terminal";
    ::close(fd);
    return nullptr;
  }
  auto host = std::make_unique<TerminalHost>(fd, saved);
  if (!host->Start(whyNot)) return nullptr;
  return host;
}

std::unique_ptr<Host> Open(std::string& whyNot) { return OpenDevice("/dev/tty", whyNot); }

}  // namespace pc::terminal
