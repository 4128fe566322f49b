// The window's gamepads: SDL's virtual game controllers, on SDL's offscreen
// video, play drox's two players as the page's gamepads do, plugged in and
// out while the program runs; and the window's table is the page's.
#include "host/sdl/gamepads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/common/gamepad_keys.h"
#include "host/sdl/window_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace pc::sdl {
namespace {

using Clock = std::chrono::steady_clock;

// What the key table types for a key without modifiers, as the PC's
// buffer gets it: the letters lower case.
char Typed(HostKey key) {
  if (key >= HostKey::A && key <= HostKey::Z) return static_cast<char>('a' + (static_cast<int>(key) - static_cast<int>(HostKey::A)));
  if (key >= HostKey::Digit0 && key <= HostKey::Digit9) return static_cast<char>('0' + (static_cast<int>(key) - static_cast<int>(HostKey::Digit0)));
  if (key == HostKey::Space) return ' ';
  return '?';
}

// The page's players (page-touch.js's DroxPlayers: up, down, left, right,
// then the actions bolt, pulse, burst, colour) and its Start, Space: the
// characters their keys type.
TEST(Gamepads, TheWindowsPadsTypeWhatThePagesDo) {
  std::ifstream in(std::string(PC_SOURCE_DIR) + "/host/web/site/page-touch.js");
  ASSERT_TRUE(in) << "no page-touch.js";
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  const std::size_t from = page.find("const DroxPlayers = [");
  ASSERT_NE(from, std::string::npos);
  const std::string players = page.substr(from, page.find("];", from) - from);
  std::vector<std::string> codes;
  const std::regex key(R"(Key\('[^']*', '(Key|Digit)(\w)')");
  for (auto it = std::sregex_iterator(players.begin(), players.end(), key); it != std::sregex_iterator(); ++it) {
    std::string c = (*it)[2];
    if ((*it)[1] == "Key") c[0] = static_cast<char>(c[0] - 'A' + 'a');
    codes.push_back(c);
  }
  ASSERT_EQ(codes.size(), 16u) << players;
  EXPECT_NE(page.find("start: Space"), std::string::npos);
  for (int player = 0; player < 2; ++player) {
    const common::PadKeys* keys = common::PadKeysFor("drox", player);
    ASSERT_NE(keys, nullptr);
    std::string mine;
    for (std::size_t c = 0; c < 8; ++c) mine += Typed((*keys)[c]);
    std::string theirs;
    for (std::size_t c = 0; c < 8; ++c) theirs += codes[static_cast<std::size_t>(player) * 8 + c];
    EXPECT_EQ(mine, theirs) << "player " << player + 1;
    EXPECT_EQ((*keys)[static_cast<std::size_t>(common::PadControl::Start)], HostKey::Space);
  }
  EXPECT_EQ(common::PadKeysFor("drox", 2), nullptr);
  EXPECT_EQ(common::PadKeysFor("gyfedit", 0), nullptr);
}

// A virtual pad of the standard layout, attached while it lives.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "test pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    joystick_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  ~VirtualPad() { Unplug(); }
  bool Ok() const { return joystick_ != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void StickX(Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, v); }
  void Unplug() {
    if (joystick_ == nullptr) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

// What the program reads from the keyboard over `ms` of its time.
std::string ReadFor(int ms) {
  std::string keys;
  const Nanos end = TheMachine().Now() + static_cast<Nanos>(ms) * NanosPerMilli;
  while (TheMachine().Now() < end) {
    while (KeyPressed()) keys += ReadKey();
    Delay(10);
  }
  while (KeyPressed()) keys += ReadKey();
  return keys;
}

// Pressed and let go, and what the program read meanwhile.
std::string Tap(VirtualPad& pad, SDL_GameControllerButton b) {
  pad.Button(b, true);
  std::string keys = ReadFor(150);
  pad.Button(b, false);
  return keys + ReadFor(100);
}

// SDL gives a pad's input to the window that has the keyboard; the
// offscreen driver's window never has it.
std::unique_ptr<WindowHost> OffscreenHost() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  options.audio = false;
  std::string why;
  std::unique_ptr<WindowHost> host = WindowHost::Create(options, why);
  EXPECT_TRUE(host) << why;
  return host;
}

TEST(Gamepads, TwoPadsPlayDroxsTwoPlayersAndComeAndGo) {
  std::unique_ptr<WindowHost> host = OffscreenHost();
  ASSERT_TRUE(host);
  MachineConfig drox;
  drox.programName = "drox";
  RunResult result = RunBody(*host, [] {
    ReadFor(20);  // the window is up, and its pads open
    VirtualPad one;
    ASSERT_TRUE(one.Ok()) << SDL_GetError();
    ReadFor(50);
    EXPECT_EQ(Tap(one, SDL_CONTROLLER_BUTTON_A), "a");  // player 1's bolt
    EXPECT_EQ(Tap(one, SDL_CONTROLLER_BUTTON_Y), "q");
    one.StickX(-30000);  // the stick, leaning left
    EXPECT_EQ(ReadFor(80), "z");
    one.StickX(0);
    EXPECT_EQ(ReadFor(50), "");

    VirtualPad two;  // player 2
    ReadFor(50);
    EXPECT_EQ(Tap(two, SDL_CONTROLLER_BUTTON_DPAD_UP), "5");
    EXPECT_EQ(Tap(two, SDL_CONTROLLER_BUTTON_A), "8");
    EXPECT_EQ(Tap(two, SDL_CONTROLLER_BUTTON_START), " ");
    {
      VirtualPad third;  // two play: a third types nothing
      ReadFor(50);
      EXPECT_EQ(Tap(third, SDL_CONTROLLER_BUTTON_A), "");
    }

    // Player 1's pad goes: player 2's stays player 2, and the next pad
    // plugged in is player 1.
    one.Unplug();
    ReadFor(50);
    EXPECT_EQ(Tap(two, SDL_CONTROLLER_BUTTON_B), "4");
    VirtualPad three;
    ReadFor(50);
    EXPECT_EQ(Tap(three, SDL_CONTROLLER_BUTTON_X), "e");

    // Held, a control repeats as a held key does: once at once, then after
    // the repeat delay at the repeat rate, and no more once let go.
    const auto pressed = Clock::now();
    three.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    std::string held = ReadFor(800);
    three.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    const auto letGo = Clock::now();
    const std::string after = ReadFor(200);
    const double heldMs = std::chrono::duration<double, std::milli>(letGo - pressed).count();
    const double delay = common::PadRepeatDelay / 1e6, every = common::PadRepeatEvery / 1e6;
    EXPECT_EQ(held.find_first_not_of('x'), std::string::npos) << held;
    EXPECT_GE(held.size(), 2u);
    EXPECT_LE(static_cast<double>(held.size()), 2 + (heldMs - delay) / every) << heldMs << " ms held";
    EXPECT_EQ(after, "");
  }, drox);
  EXPECT_EQ(result.why, StopRun::Why::Halt);
  host.reset();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
}

// A program that takes no gamepad never opens SDL's game controllers.
TEST(Gamepads, TheEditorTakesNone) {
  std::unique_ptr<WindowHost> host = OffscreenHost();
  ASSERT_TRUE(host);
  MachineConfig editor;
  editor.programName = "gyfedit";
  RunBody(*host, [] {
    ReadFor(20);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
  }, editor);
  host.reset();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
}

}  // namespace
}  // namespace pc::sdl
