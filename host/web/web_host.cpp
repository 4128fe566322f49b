#include "host/web/web_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "host/audio/speaker_wave.h"
#include "host/web/page_calls.h"
#include "platform/vga_palette.h"
#include "platform/vga_render.h"
#include "platform/vga_timing.h"

namespace pc::web {
namespace {

constexpr double FrameMs = 1000.0 / 60;  // at most one picture a display frame

// The first of `to` output pixels that shows source pixel `at` of `from`,
// scaled nearest neighbour (output i shows source floor((2i + 1) from / 2 to)).
int FirstOutput(int at, int from, int to) {
  const long long num = 2LL * to * at - from, den = 2LL * from;
  return static_cast<int>(std::max(0LL, num <= 0 ? 0 : (num + den - 1) / den));
}

}  // namespace

WebOptions WebOptionsFromPage() {
  WebOptions options;
  if (page::Option("dots") == 8) options.nineDot = false;
  if (page::Option("squarePixels") != 0) options.aspect = Aspect::Square;
  if (std::optional<common::Speed> speed = common::ParseSpeed(page::Setting("speed"))) options.speed = *speed;
  return options;
}

WebHost::WebHost(const WebOptions& options)
    : options_(options),
      clock_(options.speed),
      originMs_(page::NowMs()),
      screen_(PixelFormat::Rgba8888, options.nineDot),
      watchScreen_(page::Option("watchScreen") != 0) {
  screen_.SetFilter(scaling::Filter::Nearest);
  screen_.SetDrawsTextCursor(false);
  if (clock_.speed() != common::NormalSpeed) StatusChanged();
}

Nanos WebHost::Now() { return clock_.Now(); }

double WebHost::PageMs(common::MachineClock::Clock::time_point real) const {
  return originMs_ + std::chrono::duration<double, std::milli>(real - clock_.Origin()).count();
}

// ---- The idle point ----------------------------------------------------------------

// Reached only when the program waits. Waits for input are never hurried;
// at "no waiting" a wait on the clock ends at once.
void WebHost::Idle(const IdleRequest& request) {
  auto waiting = clock_.Wait(request);
  // In a session (the record, a match) input that went in ends any wait
  // where it stands, as a replay's headless host ends it there.
  const bool inputEnds = request.kind == IdleRequest::Kind::Input || common::ActiveSession() != nullptr;
  for (;;) {
    bool input = Pump();
    Refresh();
    if (input && inputEnds) return;
    if (request.kind == IdleRequest::Kind::Time && clock_.EndWait(request.until)) {
      // No waiting: the program runs flat out, but the page still gets its
      // input and draws its frames once a display frame.
      if (page::NowMs() - lastYieldMs_ >= FrameMs) {
        page::Sleep(0);
        lastYieldMs_ = page::NowMs();
      }
      return;
    }
    if (Now() >= request.until) return;
    if (request.kind == IdleRequest::Kind::Input) ReportScreen();
    // The page's timers count whole milliseconds and cut a fraction off. The
    // host's own moments (a blink, a frame, a queued key) are slept to the
    // next whole millisecond, so that the page wakes once for them; the end
    // of the program's wait is kept to the page clock's step (the last
    // fraction is slept in turns of the browser).
    const double now = page::NowMs();
    double sleep = std::ceil(NextDeadline(TheMachine().Display()) - now);
    if (request.until != NoDeadline) sleep = std::min(sleep, PageMs(clock_.RealTimeOf(request.until)) - now);
    page::Sleep(std::isinf(sleep) ? -1.0 : std::max(0.0, sleep));
    lastYieldMs_ = page::NowMs();
  }
}

double WebHost::NextDeadline(const DisplayView& view) const {
  double next = std::numeric_limits<double>::infinity();
  if (Nanos blink = screen_.NextBlink(view, BlinkTime()); blink != NoDeadline) {
    next = originMs_ + static_cast<double>(blink) / 1e6;
  }
  if (view.version != screen_.ShownVersion() || wholeRedraw_) next = std::min(next, lastPresentMs_ + FrameMs);
  if (Nanos due = queued_.NextDue(); due != NoDeadline) next = std::min(next, PageMs(clock_.RealTimeOf(due)));
  return next;
}

bool WebHost::Pump() {
  Machine& machine = TheMachine();
  // In a session machine time moves up to the real clock first, so that the
  // page's input goes in at the moment it came, not where the wait began.
  common::MachineSession* session = common::ActiveSession();
  bool input = session != nullptr && session->Advance(NoDeadline);
  page::Event event;
  while (page::TakeEvent(event)) {
    using Type = page::Event::Type;
    switch (event.type) {
      case Type::KeyDown:
        KeyDown(event.code, event.text, static_cast<std::uint8_t>(event.a), event.b != 0);
        input = true;
        break;
      case Type::KeyUp:
        keys_.KeyUp(event.code);
        input = true;
        break;
      case Type::Paste:
        // One paste comes in pieces (b = 1 while more follow): the limit is
        // the whole paste's, and its excess beeps once.
        queued_.BeginPaste();
        keys_.Paste(event.text);
        if (event.b == 0 && !queued_.EndPaste()) machine.Bell();
        break;
      case Type::Blur:
        keys_.FocusLost();
        break;
      case Type::Pointer: {
        MovePointer(event.a, event.b);
        input = true;
        Byte buttons = static_cast<Byte>(event.c & 7);
        if (buttons != buttons_) {
          buttons_ = buttons;
          queued_.MouseButtons(buttons_);
          return true;
        }
        break;
      }
      case Type::Canvas:
        canvasW_ = event.a;
        canvasH_ = event.b;
        wholeRedraw_ = true;
        if (pointerX_ >= 0) MovePointer(pointerX_, pointerY_);
        break;
      case Type::Room:
        roomW_ = event.a;
        roomH_ = event.b;
        wholeOnly_ = event.c != 0;
        wholeRedraw_ = true;
        break;
      case Type::Speed:
        if (std::optional<common::Speed> speed = common::ParseSpeed(event.text)) shell_.AskSpeed(*speed, BlinkTime());
        break;
      case Type::Stop:
        throw StopRun{StopRun::Why::HostClosed, 0, {}};
      case Type::None:
        break;
    }
  }
  if (queued_.HandOver(Now())) input = true;
  return input;
}


// The host's own keys (the speed key) are the shell's; every other key goes
// to the program.
void WebHost::KeyDown(const std::string& code, const std::string& key, std::uint8_t mods, bool repeat) {
  if (shell_.Key(HostKeyForCode(code), ModsFor(mods), repeat, BlinkTime())) return;
  keys_.KeyDown(code, key, mods, repeat);
}

void WebHost::StatusChanged() {
  const common::Speed& speed = shell_.SpeedInForce();
  page::SpeedChanged(speed == common::NormalSpeed ? std::string() : speed.Label());
}

void WebHost::ReportScreen() {
  if (!watchScreen_) return;
  const DisplayView view = TheMachine().Display();
  if (view.graphics || view.text == nullptr || view.version == reportedVersion_) return;
  reportedVersion_ = view.version;
  page::TextScreen(view.text);
}

void WebHost::MovePointer(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
  MouseDriver& mouse = TheMachine().mouse();
  scaling::VirtualPoint p =
      scaling::WindowToVirtual(x, y, {0, 0, canvasW_, canvasH_}, mouse.VirtualWidth(), mouse.VirtualHeight());
  queued_.MouseTo(p.x, p.y);
}

// ---- Speaker and files -----------------------------------------------------------------

// The shell keeps the speaker silent above 8x (common::Speed::Audible).
void WebHost::SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
  (void)hz;
  shell_.SpeakerChanged(at, divisor);
}

// Tones play on the real clock: at 8x they are an eighth as long.
void WebHost::SoundFrom(Nanos now, unsigned divisor) {
  const double pageMs = originMs_ + static_cast<double>(now) / 1e6;
  if (divisor == 0) {
    page::Speaker(pageMs, 0, 0, 0, false);
    return;
  }
  const audio::SpeakerWave wave = audio::WaveOf(divisor);
  page::Speaker(pageMs, divisor, wave.Hz(), wave.HighShare(), wave.HasEdgesAt(page::SampleRate()));
}

bool WebHost::FilesChanged() { return page::KeepFiles(); }

// ---- Presenting ---------------------------------------------------------------------

// Asks the page for the canvas the picture of this mode wants in the room it has.
void WebHost::FitPicture(const DisplayView& view) {
  FrameSize source = screen_.SizeOf(view);
  PictureSize want = PagePictureSize(roomW_, roomH_, source.width, source.height, options_.aspect, wholeOnly_);
  if (want == asked_ || want.width == 0) return;
  asked_ = want;
  canvasW_ = want.width;
  canvasH_ = want.height;
  page::SetPictureSize(want.width, want.height);
  wholeRedraw_ = true;
}

void WebHost::Refresh() {
  shell_.Tick(BlinkTime());
  const DisplayView view = TheMachine().Display();
  if (!wholeRedraw_ && !screen_.Stale(view, BlinkTime())) return;
  if (!wholeRedraw_ && page::NowMs() - lastPresentMs_ < FrameMs) return;
  Present(view);
}

void WebHost::Present(const DisplayView& view) {
  if (screen_.SizeOf(view) != screen_.Size()) wholeRedraw_ = true;
  FitPicture(view);
  if (canvasW_ <= 0 || canvasH_ <= 0) return;  // the page has not said how much room it has

  std::size_t canvasPixels = static_cast<std::size_t>(canvasW_) * static_cast<std::size_t>(canvasH_);
  if (scaled_.size() != canvasPixels) scaled_.assign(canvasPixels, 0);
  areas_.clear();
  if (screen_.Draw(view, BlinkTime(), scaled_.data(), static_cast<std::size_t>(canvasW_), canvasW_, canvasH_,
                   wholeRedraw_, areas_)) {
    areas_.assign(1, {0, 0, canvasW_, canvasH_});
  }
  if (!areas_.empty()) page::Present(Parts(), canvasW_, canvasH_, areas_);
  wholeRedraw_ = false;
  lastPresentMs_ = page::NowMs();
  ShowCursor(view);
  if (view.mouseShown != shownMouseCursor_) {
    shownMouseCursor_ = view.mouseShown;
    page::HidePointer(shownMouseCursor_);
  }
}

// The pixels of the frame's areas, one after the other, as the page takes
// them: the picture itself where one area of whole rows is all there is.
const std::uint32_t* WebHost::Parts() {
  const auto pitch = static_cast<std::size_t>(canvasW_);
  if (areas_.size() == 1 && areas_[0].x == 0 && areas_[0].w == canvasW_) {
    return scaled_.data() + static_cast<std::size_t>(areas_[0].y) * pitch;
  }
  parts_.clear();
  for (const scaling::Rect& r : areas_) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      const std::uint32_t* row = scaled_.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(r.x);
      parts_.insert(parts_.end(), row, row + r.w);
    }
  }
  return parts_.data();
}

// The cursor's box on the canvas: the lines the BIOS shape lights, the whole
// cell wide (9 dots in 9-dot cells, as the VGA draws it), in the foreground
// colour of the cell under it; lit and dark by turns at the VGA's cursor
// phases, which start lit when the blink clock starts (at originMs_).
void WebHost::ShowCursor(const DisplayView& view) {
  scaling::Rect box{};
  std::uint32_t rgb = 0;
  const FrameSize source = screen_.Size();
  std::optional<std::pair<int, int>> lines = TextCursorLines(view.cursorStart, view.cursorEnd);
  if (!view.graphics && view.cursorVisible && lines && view.cursorCol >= 0 && view.cursorCol < TextCols &&
      view.cursorRow >= 0 && view.cursorRow < TextRows && source.width > 0 && source.height > 0) {
    const int cellW = source.width / TextCols;
    const int x0 = view.cursorCol * cellW, y0 = view.cursorRow * CellHeight + lines->first;
    const int x1 = x0 + cellW, y1 = view.cursorRow * CellHeight + lines->second + 1;
    box.x = FirstOutput(x0, source.width, canvasW_);
    box.y = FirstOutput(y0, source.height, canvasH_);
    box.w = FirstOutput(x1, source.width, canvasW_) - box.x;
    box.h = FirstOutput(y1, source.height, canvasH_) - box.y;
    const Byte attr = view.text[(view.cursorRow * TextCols + view.cursorCol) * 2 + 1];
    rgb = VgaPalette[attr & 0x0F].Packed();
  }
  if (box == cursorShown_ && rgb == cursorRgb_) return;
  cursorShown_ = box;
  cursorRgb_ = rgb;
  constexpr double PhaseMs = 1000.0 * CursorBlinkFrames * DotsPerFrame / DotsPerSecond;
  page::Cursor(box, rgb, originMs_, PhaseMs);
}

}  // namespace pc::web
