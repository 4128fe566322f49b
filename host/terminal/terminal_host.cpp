#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/audio/speaker_output.h"
#include "host/common/host_shell.h"
#include "host/common/machine_key_queue.h"
#include "host/common/machine_session.h"
#include "host/common/machine_speed.h"
#include "host/film/host_pictures.h"
#include "host/sdl/sdl_host.h"
#include "host/terminal/block_graphics.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/screen_writer.h"
#include "host/terminal/sixel_image.h"
#include "host/terminal/terminal_settings.h"
#include "host/terminal/tty_session.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga_palette.h"
#include "platform/vga_timing.h"

namespace pc::terminal {
namespace {

constexpr Nanos FrameInterval = NanosPerSecond / 60;
constexpr Nanos ImageFrameInterval = NanosPerSecond / 30;
constexpr Nanos EscapeTimeout = 10 * NanosPerMilli;
// Every terminal answers the device attributes, asked last; one that does
// not answer holds the start this long at most.
constexpr Nanos QueryTimeout = 50 * NanosPerMilli;
constexpr Nanos BellInterval = 100 * NanosPerMilli;
// How often a wait looks whether the device a beep opened was found.
constexpr Nanos PendingBellLook = 10 * NanosPerMilli;


std::string PaletteSetting() {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int c = 0; c < 16; ++c) {
    const Rgb& rgb = VgaPalette[AnsiColorIndex(c)];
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

// Where the pictures are said to be: " on HOST" over SSH, where they are
// not on the machine in front of the person. The name is shown as it is
// only when it is plain ASCII.
std::string PicturesPlace() {
  bool remote = false;
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
    const char* value = std::getenv(name);
    remote = remote || (value != nullptr && *value != '\0');
  }
  if (!remote) return {};
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return " on the remote machine";
  const std::string_view name(host);
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
  return plain ? " on " + std::string(name) : " on the remote machine";
}

class TerminalHost final : public Host, private common::ShellDevices {
 public:
  TerminalHost(int fd, const termios& saved, const TerminalSettings& settings)
      : tty_(fd, saved), settings_(settings), clock_(common::SpeedFromEnvironment()) {}
  ~TerminalHost() override;

  bool Start(std::string& whyNot);

  Nanos Now() override { return clock_.Now(); }
  void Idle(const IdleRequest& request) override;
  void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) override;
  void Bell() override;
  void ProgramEnded() override;
  void WaitReadable(int fd) override;
  // Ctrl+Z ends the file there rather than suspending the host.
  void ReadingConsole(bool reading) override {
    readingConsole_ = reading;
    tty_.SetSuspendKey(!reading);
  }

 private:
  enum class Shown : std::uint8_t { None, Text, Blocks, Sixel, Kitty, Message };

  TtySession tty_;
  TerminalSettings settings_;
  // Machine time, at the speed the speed key sets. The host's own timing
  // (frames, blink, the Esc timeout, the note) is in real time since the
  // start: Real().
  common::MachineClock clock_;
  // Ctrl+F5's and Ctrl+F6's pictures, in the current folder of the machine
  // the program runs on (said in their notes when that is another than the
  // person's, over SSH). What the notes cannot hold goes to standard error,
  // the terminal itself, once the host has given it back.
  film::HostPictures pictures_{".", PicturesPlace(), true};
  // The host's keys and its note over the screen's bottom right.
  common::HostShell shell_{clock_, *this, &pictures_};
  InputDecoder decoder_;
  ScreenWriter writer_;
  std::vector<InputEvent> events_;
  std::string out_;
  Frame frame_;

  // What the terminal can do.
  std::array<std::string, 16> userPalette_;  // the terminal's colours as it answered, to give back
  bool sixel_ = false;
  bool kittyGraphics_ = false;  // the terminal answered the kitty graphics query
  bool kittyEdits_ = false;     // ... and writes into an image it holds (KittyEditQuery)
  bool synchronized_ = false;
  bool kitty_ = false;
  int cellWidth_ = 0, cellHeight_ = 0;  // pixels, 0 unknown
  bool cellSizeKnown_ = false;          // the terminal said it (else a guess)
  int cols_ = 80, rows_ = 25;
  bool gotAttributes_ = false;

  // Presentation state.
  Shown shown_ = Shown::None;
  std::uint64_t shownVersion_ = ~0ull;
  bool shownBlink_ = true;
  bool dirty_ = true;
  Nanos lastFrame_ = 0;
  bool everPresented_ = false;
  Nanos lastByte_ = 0;
  Nanos lastBell_ = 0;
  bool hostGone_ = false;
  bool readingConsole_ = false;
  // Where the graphics picture sits, for mapping the mouse.
  ImageRect image_;
  // The graphics screen as it went to the terminal, to send what changed.
  BlockPicture blocks_;
  SixelPicture sixelPicture_;
  KittyPicture kittyPicture_;
  std::vector<InputEvent> earlyInput_;  // input that came before the program ran
  // Mouse reports wait here, one handed over a wait: a program waits only
  // after it has looked at the previous position, so it sees every cell of a
  // drag.
  std::deque<InputEvent> mouseQueue_;
  // Keys on their way to the keyboard buffer: typed ones a few milliseconds
  // apart, pasted text as the program makes room (common::MachineKeyQueue).
  bool pasting_ = false;
  bool pastedReturn_ = false;
  common::MachineKeyQueue queued_;
  // The speaker on this machine's audio device, opened at the first tone.
  std::unique_ptr<audio::SpeakerOutput> audio_;
  bool audioTried_ = false;
  bool bellPending_ = false;  // a beep while the device was looked for

  Nanos Real() const { return clock_.RealElapsed(); }
  void OpenAudio();
  void FollowPendingBell();
  void RingBell();
  // What the host shell asks of the terminal (common::ShellDevices).
  void SoundFrom(Nanos now, unsigned divisor) override;
  void NoteChanged() override { dirty_ = true; }
  void DrawNote();
  void ChooseGraphics();
  void SetUpModes(bool withQueries);
  void Restore();
  std::string RestoreSequence() const;
  bool WriteAll(std::string_view data);
  void UpdateSize();
  void HandleSignals();
  void Suspend();
  // Reads what the terminal sent; returns true when an input event reached the machine.
  bool Pump(Nanos now, bool deliver);
  // Pumps, then hands over one queued mouse report and what pasted text fits.
  bool HandOver(Nanos now);
  bool Dispatch(const InputEvent& e, bool deliver);
  bool ApplyMouse(const InputEvent& e);
  bool NextMouse();
  bool Paste(const InputEvent& e);
  void Queue(const InputEvent& e);
  void Present(Nanos now);
  void Wait(Nanos now, Nanos deadline);
};

bool TerminalHost::Start(std::string& whyNot) {
  decoder_ = InputDecoder(static_cast<unsigned char>(tty_.saved().c_cc[VERASE]));
  UpdateSize();
  SetUpModes(true);
  if (hostGone_) {
    Restore();
    whyNot = "the terminal does not take output";
    return false;
  }
  // Wait for the answers; every terminal answers the attribute query, which
  // was asked last.
  Nanos until = Real() + QueryTimeout;
  while (!gotAttributes_ && !hostGone_) {
    Nanos now = Real();
    if (now >= until) break;
    if (tty_.WaitForInput(until - now) != 0) Pump(Real(), false);
    if (tty_.StopSignal() != 0) break;
  }
  ChooseGraphics();
  if (kitty_) WriteAll("\x1b[>1u");  // disambiguate: Esc and Alt/Ctrl keys as CSI u
  if (settings_.colors == ColorMode::Palette) WriteAll(PaletteSetting());
  tty_.SetRestoreBytes(RestoreSequence());
  ScreenWriter::Options options;
  options.colors = settings_.colors;
  options.synchronized = synchronized_;
  options.cursorShape = !settings_.linuxConsole;
  writer_.SetOptions(options);
  return true;
}

void TerminalHost::ChooseGraphics() {
  // Kitty graphics before sixel where the terminal has both: the terminal
  // scales the image to its cells itself.
  if (settings_.graphics == GraphicsChoice::Blocks) sixel_ = kittyGraphics_ = false;
  if (sixel_ && (cellWidth_ <= 0 || cellHeight_ <= 0)) sixel_ = false;  // no way to size the image
  if (kittyGraphics_) sixel_ = false;
  if (settings_.graphics == GraphicsChoice::Kitty) {
    kittyGraphics_ = true;
    sixel_ = false;
  }
  if (settings_.graphics == GraphicsChoice::Sixel) {
    sixel_ = true;
    kittyGraphics_ = false;
    if (cellWidth_ <= 0 || cellHeight_ <= 0) {  // a guess: the VGA's own cell
      cellWidth_ = 8;
      cellHeight_ = 16;
    }
  }
}

TerminalHost::~TerminalHost() {
  audio_.reset();
  Restore();
}

void TerminalHost::SetUpModes(bool withQueries) {
  tty_.EnterRaw(RestoreSequence());

  std::string setup = "\x1b[?1049h\x1b[?25l\x1b[?7l";
  setup += "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h\x1b[?2004h";
  if (withQueries) {
    if (!settings_.linuxConsole) setup += "\x1b[?u\x1b[?2026$p\x1b[16t";
    // tmux and screen would take the query for a window title, and pass no
    // images on anyway.
    if (!settings_.linuxConsole && !settings_.multiplexer) {
      if (settings_.graphics == GraphicsChoice::Auto) setup += KittyQuery();
      if (settings_.graphics == GraphicsChoice::Auto || settings_.graphics == GraphicsChoice::Kitty) {
        setup += KittyEditQuery();
      }
    }
    if (settings_.colors == ColorMode::Palette) {
      for (int c = 0; c < 16; ++c) setup += "\x1b]4;" + std::to_string(c) + ";?\x1b\\";
    }
    setup += "\x1b[c";
  } else {
    if (kitty_) setup += "\x1b[>1u";
    if (settings_.colors == ColorMode::Palette) setup += PaletteSetting();
  }
  WriteAll(setup);
  writer_.Invalidate();
  shown_ = Shown::None;
  dirty_ = true;
}

std::string TerminalHost::RestoreSequence() const {
  // CAN first: it ends any sequence a frame was cut off in.
  std::string seq = "\x18\x1b\\";
  if (kittyGraphics_) seq += KittyDelete();
  if (synchronized_) seq += "\x1b[?2026l";
  seq += "\x1b[0m\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
  if (kitty_) seq += "\x1b[<u";
  if (!settings_.linuxConsole) seq += "\x1b[0 q";
  if (settings_.colors == ColorMode::Palette) {
    bool all = std::all_of(userPalette_.begin(), userPalette_.end(), [](const std::string& c) { return !c.empty(); });
    if (all) {
      for (int c = 0; c < 16; ++c) seq += "\x1b]4;" + std::to_string(c) + ";" + userPalette_[c] + "\x1b\\";
    } else {
      seq += "\x1b]104\x1b\\";  // the terminal's configured colours
    }
  }
  // The Linux console has no alternate screen: the picture is cleared instead.
  if (settings_.linuxConsole) seq += "\x1b[H\x1b[2J";
  seq += "\x1b[?7h\x1b[?25h\x1b[?1049l";
  return seq;
}

void TerminalHost::Restore() { tty_.Restore(); }

bool TerminalHost::WriteAll(std::string_view data) {
  if (hostGone_) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(tty_.fd(), data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (tty_.StopSignal() != 0) return false;
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{tty_.fd(), POLLOUT, 0};
      ::poll(&p, 1, 100);
      if (tty_.StopSignal() != 0) return false;
      continue;
    }
    hostGone_ = true;
    return false;
  }
  return true;
}

void TerminalHost::UpdateSize() {
  winsize ws{};
  if (::ioctl(tty_.fd(), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols_ = ws.ws_col;
    rows_ = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      cellWidth_ = ws.ws_xpixel / ws.ws_col;
      cellHeight_ = ws.ws_ypixel / ws.ws_row;
      cellSizeKnown_ = true;
    }
  }
}

void TerminalHost::Suspend() {
  tty_.Suspend();
  UpdateSize();
  SetUpModes(false);
}

void TerminalHost::HandleSignals() {
  if (int sig = tty_.StopSignal(); sig != 0) {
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
  if (tty_.TakeSuspend()) Suspend();
  if (tty_.TakeContinued()) {
    // Stopped by something else than our own suspension: the modes may be gone.
    if (tty_.Raw()) SetUpModes(false);
  }
  if (tty_.TakeResized()) {
    UpdateSize();
    writer_.Invalidate();
    shown_ = Shown::None;
    dirty_ = true;
  }
}

bool TerminalHost::Pump(Nanos now, bool deliver) {
  bool delivered = false;
  if (deliver && !earlyInput_.empty()) {
    for (const InputEvent& e : earlyInput_) delivered |= Dispatch(e, true);
    earlyInput_.clear();
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(tty_.fd(), buf, sizeof buf);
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
      if (e.mode >= 0 && e.mode < 16 && !gotAttributes_ && e.color.size() < 40) {
        bool plain = std::all_of(e.color.begin(), e.color.end(), [](char ch) {
          return std::isalnum(static_cast<unsigned char>(ch)) || ch == ':' || ch == '/' || ch == '#';
        });
        if (plain) userPalette_[e.mode] = e.color;
      }
      return false;
    case InputEvent::Type::GraphicsAnswer:
      if (!gotAttributes_ && e.mode == static_cast<int>(KittyQueryId) && e.value == 1) kittyGraphics_ = true;
      if (!gotAttributes_ && e.mode == static_cast<int>(KittyEditId) && e.value == 1) kittyEdits_ = true;
      return false;
    case InputEvent::Type::CellPixels:
      if (e.width > 0 && e.height > 0) {
        cellWidth_ = e.width;
        cellHeight_ = e.height;
        cellSizeKnown_ = true;
      }
      return false;
    default:
      break;
  }
  if (!deliver) {
    earlyInput_.push_back(e);
    return false;
  }
  Machine& m = TheMachine();
  switch (e.type) {
    case InputEvent::Type::PasteStart:
    case InputEvent::Type::PasteEnd:
      pasting_ = e.type == InputEvent::Type::PasteStart;
      pastedReturn_ = false;
      if (pasting_) {
        queued_.BeginPaste();
      } else if (!queued_.EndPaste()) {
        m.Bell();  // the paste ran past the limit: the rest is lost
      }
      return false;
    case InputEvent::Type::Key:
      if (pasting_) return Paste(e);
      if (shell_.Key(e.key, e.mods, false, Real())) return false;
      // With the kitty protocol the terminal no longer turns Ctrl+C, Ctrl+Z
      // and Ctrl+\ into signals; they keep their meaning here, at once.
      if (kitty_ && (e.mods & ~ModShift) == ModCtrl && e.key >= HostKey::A && e.key <= HostKey::Z) {
        auto ctrl = static_cast<cc_t>(static_cast<int>(e.key) - static_cast<int>(HostKey::A) + 1);
        const termios& modes = tty_.saved();
        if ((modes.c_lflag & ISIG) != 0) {
          if (ctrl == modes.c_cc[VINTR]) { ::kill(::getpid(), SIGINT); return false; }
          if (ctrl == modes.c_cc[VQUIT]) { ::kill(::getpid(), SIGQUIT); return false; }
          if (ctrl == modes.c_cc[VSUSP] && !readingConsole_) { tty_.RequestSuspend(); return false; }
        }
      }
      Queue(e);
      return false;
    case InputEvent::Type::Text:
      if (pasting_) return Paste(e);
      Queue(e);
      return false;
    case InputEvent::Type::Mouse:
      if (mouseQueue_.size() >= 64) {
        // Far behind: a move that changes no button is dropped.
        if (mouseQueue_.back().buttons == e.buttons) mouseQueue_.pop_back();
      }
      mouseQueue_.push_back(e);
      return false;
    default:
      return false;
  }
}

// A pasted key or character. Line ends of pasted text are Enter, once for
// CR LF.
bool TerminalHost::Paste(const InputEvent& e) {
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
  Queue(k);
  return false;
}

// On its way to the keyboard buffer, as the key table or the typed character
// says.
void TerminalHost::Queue(const InputEvent& e) {
  if (e.type == InputEvent::Type::Key) {
    queued_.Key(e.key, e.mods);
  } else if (auto b = UnicodeToCp437(e.text); b && *b >= 0x20) {
    queued_.Char(*b);
  }
}

bool TerminalHost::NextMouse() {
  if (mouseQueue_.empty()) return false;
  InputEvent e = mouseQueue_.front();
  mouseQueue_.pop_front();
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
      } else {
        std::tie(x, y) = FramebufferPointAt(image_, e.col, e.row);
      }
      bool moved = queued_.MouseTo(x, y);
      return queued_.MouseButtons(e.buttons) || moved;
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
  bool kittyNow = view.graphics && kittyGraphics_;
  bool sixelNow = view.graphics && sixel_ && cellWidth_ > 0 && cols_ * cellWidth_ >= 320 && (rows_ - 1) * cellHeight_ >= 240;
  Nanos interval = kittyNow || sixelNow ? ImageFrameInterval : FrameInterval;
  if (everPresented_ && now - lastFrame_ < interval) return;

  out_.clear();
  Shown want;
  if (!view.graphics && (cols_ < TextCols || rows_ < TextRows)) {
    want = Shown::Message;
  } else if (view.graphics && !kittyNow && !sixelNow && (cols_ < 64 || rows_ < 24)) {
    want = Shown::Message;
  } else {
    want = !view.graphics ? Shown::Text : kittyNow ? Shown::Kitty : sixelNow ? Shown::Sixel : Shown::Blocks;
  }
  bool image = want == Shown::Sixel || want == Shown::Kitty;
  bool wasImage = shown_ == Shown::Sixel || shown_ == Shown::Kitty;
  if (want != shown_ && (image || wasImage)) writer_.Invalidate();
  if (want != shown_ && shown_ == Shown::Kitty) out_ += KittyDelete();

  switch (want) {
    case Shown::Message: {
      std::string text = "Please make this window at least " +
                         std::string(view.graphics ? "64 x 24" : "80 x 25") + " characters (now " +
                         std::to_string(cols_) + " x " + std::to_string(rows_) + ").";
      ComposeMessage(text, cols_, rows_, frame_);
      DrawNote();
      writer_.Render(frame_, out_);
      break;
    }
    case Shown::Text:
      ComposeText(view, blinkOn, cols_, rows_, frame_);
      DrawNote();
      writer_.Render(frame_, out_);
      break;
    case Shown::Blocks:
      if (want != shown_) blocks_.Invalidate();
      frame_ = blocks_.Compose(view, settings_.blocks, cols_, rows_);
      image_ = blocks_.Placed();
      DrawNote();
      writer_.Render(frame_, out_);
      break;
    case Shown::Sixel:
    case Shown::Kitty: {
      // The cells stay blank (cleared once, when the image first comes; the
      // image then covers its own area every frame) but for the note, on
      // the black of a monitor's border.
      frame_.Resize(cols_, rows_);
      frame_.cursorVisible = false;
      for (Cell& cell : frame_.cells) cell.bg = 0;
      DrawNote();
      writer_.Render(frame_, out_);
      if (want != shown_) {
        sixelPicture_.Invalidate();
        kittyPicture_.Invalidate();
      }
      std::string image;
      if (want == Shown::Sixel) {
        image_ = sixelPicture_.Update(view, cols_, rows_, cellWidth_, cellHeight_, cellSizeKnown_, image);
      } else {
        image_ = KittyPlacement(cols_, rows_, cellWidth_, cellHeight_);
        kittyPicture_.Update(view, image_, kittyEdits_, image);
      }
      if (image.empty()) break;
      if (synchronized_) out_ += "\x1b[?2026h";
      out_ += image;
      if (synchronized_) out_ += "\x1b[?2026l";
      writer_.ForgetCursor();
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
  deadline = std::min(deadline, shell_.NoteEnds());
  Nanos wait = deadline == ~Nanos{0} ? deadline : deadline > now ? deadline - now : 0;
  // A match's other machine wakes the host as a key does.
  common::MachineSession* session = common::ActiveSession();
  short revents = tty_.WaitForInput(wait, session != nullptr ? session->WakeDescriptor() : -1);
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) hostGone_ = (revents & POLLIN) == 0;
}

bool TerminalHost::HandOver(Nanos now) {
  bool delivered = Pump(now, true);
  delivered |= NextMouse();
  delivered |= queued_.HandOver(Now());
  return delivered;
}

// Reached only when the program waits: input goes to the machine at once;
// without any, the host sleeps until the terminal, a signal, a frame or blink
// deadline or the end of the wait wakes it.
void TerminalHost::Idle(const IdleRequest& request) {
  auto waiting = clock_.Wait(request);
  HandleSignals();
  Nanos now = Real();
  bool delivered = HandOver(now);
  shell_.Tick(now);
  Present(now);
  FollowPendingBell();
  if (delivered) return;
  if (request.kind == IdleRequest::Kind::Time && clock_.EndWait(request.until)) return;
  if (Now() >= request.until) return;
  Nanos until = clock_.RealNanosOf(std::min(request.until, queued_.NextDue()));
  if (bellPending_) until = std::min(until, now + PendingBellLook);
  Wait(now, until);
  HandleSignals();
  now = Real();
  HandOver(now);
  shell_.Tick(now);
  Present(now);
}

// The program reads a pipe (or a device) that has nothing yet: the host
// sleeps until it has, taking what is typed meanwhile as at a wait and
// ending the run on a stop signal or when the terminal goes away.
void TerminalHost::WaitReadable(int fd) {
  for (;;) {
    HandleSignals();
    short ready = 0;
    short terminal = tty_.WaitForInput(~Nanos{0}, fd, &ready);
    if (ready != 0) return;
    if (terminal & (POLLHUP | POLLERR | POLLNVAL)) hostGone_ = (terminal & POLLIN) == 0;
    if (terminal & POLLIN) Pump(Real(), true);
  }
}

// The shell's note sits at the bottom right, in yellow on blue: over the text
// page's last row while it lasts, and below a sixel image, which leaves the
// bottom row free.
void TerminalHost::DrawNote() {
  if (shell_.Note().empty() || frame_.rows == 0) return;
  const std::string note = " " + shell_.Note() + " ";
  int col = std::max(0, frame_.cols - static_cast<int>(note.size()));
  for (char ch : note) {
    if (col >= frame_.cols) break;
    frame_.At(col++, frame_.rows - 1) = Cell{static_cast<char32_t>(ch), 14, 1};
  }
}

// The audio device, and SDL with it, waits for the first tone: a program
// that never sounds maps none of SDL's libraries. Looking for the device
// goes on in the background (a tenth of a second), and the tone is played
// whole once the device plays, late by that time (SpeakerAudio's
// OpenInBackgroundForTone). Without the module the speaker stays silent,
// and a note says why.
void TerminalHost::OpenAudio() {
  audioTried_ = true;
  std::string whyNot;
  audio_ = sdl::OpenSpeaker(clock_.Origin(), whyNot);
  if (audio_ == nullptr && !whyNot.empty()) shell_.Say("No sound: " + whyNot, Real());
}

// The speaker follows the shell (which keeps it silent above 8x).
void TerminalHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  (void)hz;
  shell_.SpeakerChanged(at, divisor);
}

void TerminalHost::SoundFrom(Nanos now, unsigned divisor) {
  if (!audio_ && !audioTried_ && settings_.audio && divisor != 0) OpenAudio();
  if (audio_) audio_->SpeakerChanged(now, divisor);
}

void TerminalHost::ProgramEnded() {
  shell_.ProgramEnded(Real());
  Restore();
}

// The BIOS beep sounds through the speaker; without an audio device the
// terminal's own bell stands in (never for the program's tones). The first
// beep may be the tone that opened the device: whether there is one is
// known only once it has been looked for, which the next waits watch.
void TerminalHost::Bell() {
  if (audio_ && !audio_->NoDevice()) {
    if (!audio_->Playing()) bellPending_ = true;
    return;
  }
  RingBell();
}

void TerminalHost::FollowPendingBell() {
  if (!bellPending_) return;
  if (audio_->NoDevice()) RingBell();
  if (audio_->NoDevice() || audio_->Playing()) bellPending_ = false;
}

void TerminalHost::RingBell() {
  Nanos now = Real();
  if (lastBell_ != 0 && now - lastBell_ < BellInterval) return;
  lastBell_ = now;
  WriteAll("\a");
}

}  // namespace

std::unique_ptr<Host> OpenDevice(const std::string& path, std::string& whyNot) {
  const TerminalSettings settings = SettingsFromEnvironment();
  if (settings.dumb) {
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
  auto host = std::make_unique<TerminalHost>(fd, saved, settings);
  if (!host->Start(whyNot)) return nullptr;
  return host;
}

std::unique_ptr<Host> Open(std::string& whyNot) { return OpenDevice("/dev/tty", whyNot); }

}  // namespace pc::terminal
