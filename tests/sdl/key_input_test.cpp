/*
 * Feeds hand-made SDL keyboard events to the window's key handling and checks what the PC side
 * gets. The first two tests check HostKeyFor and ModsFor, which turn SDL's key and modifier values
 * into the host's, by table. The others drive a KeyInput through key down, key up, text and focus
 * calls, in the order a desktop would send them. Its output lands in a recording sink as lines of
 * text, and the whole list is compared, so a missing, extra or misplaced call fails. No window or
 * SDL start-up is involved.
 */
#include "host/sdl/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::sdl {
namespace {

// Where symbol and place disagree, a Latin letter goes by its symbol: SDLK_a on the Q position is
// A. A symbol with no key of its own here, such as 0x0444 or the ampersand, falls back to the
// scancode, so the key still works on that layout.
TEST(HostKeyFor, CapsOfTheTypewriterBlockElsePlaces) {
  struct Case {
    // The symbol is what the user's layout puts on the key; the scancode is the key's position,
    // named after the US layout.
    SDL_Keycode sym;
    SDL_Scancode scan;
    HostKey want;
    const char* what;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, HostKey::A, "US a"},
      {SDLK_a, SDL_SCANCODE_Q, HostKey::A, "AZERTY: the key marked A"},
      {SDLK_z, SDL_SCANCODE_Y, HostKey::Z, "QWERTZ: the key marked Z"},
      {0x0444, SDL_SCANCODE_A, HostKey::A, "Cyrillic layout: by place"},
      {SDLK_1, SDL_SCANCODE_1, HostKey::Digit1, "digit"},
      {SDLK_AMPERSAND, SDL_SCANCODE_1, HostKey::Digit1, "AZERTY digit row: by place"},
      {0x00DF, SDL_SCANCODE_MINUS, HostKey::Minus, "German sharp s: by place"},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, HostKey::Apostrophe, "apostrophe"},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, HostKey::Slash, "slash"},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, HostKey::Space, "space"},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, HostKey::Enter, "Enter"},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, HostKey::KeypadEnter, "keypad Enter"},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, HostKey::Escape, "Esc"},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, HostKey::Backspace, "Backspace"},
      {SDLK_TAB, SDL_SCANCODE_TAB, HostKey::Tab, "Tab"},
      {SDLK_F1, SDL_SCANCODE_F1, HostKey::F1, "F1"},
      {SDLK_F12, SDL_SCANCODE_F12, HostKey::F12, "F12"},
      {SDLK_UP, SDL_SCANCODE_UP, HostKey::Up, "Up"},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, HostKey::PageDown, "PgDn"},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, HostKey::Delete, "Del"},
      {SDLK_KP_5, SDL_SCANCODE_KP_5, HostKey::Keypad5, "keypad 5"},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, HostKey::Keypad0, "keypad 0"},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, HostKey::KeypadPeriod, "keypad ."},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, HostKey::KeypadPlus, "keypad +"},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, HostKey::None, "a modifier"},
      {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, HostKey::None, "no such PC key here"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostKeyFor(c.sym, c.scan), c.want) << c.what;
}

// Left and right keys give the same bit. Ctrl with the right Alt must come out as no modifier, or
// a character typed with AltGr would be taken for a Ctrl+Alt key; Ctrl with the left Alt keeps
// both bits.
TEST(ModsFor, ModifiersAndLocks) {
  struct Case {
    std::uint16_t sdl;
    Mods want;
  } cases[] = {
      {KMOD_NONE, ModNone},
      {KMOD_LSHIFT, ModShift},
      {KMOD_RSHIFT, ModShift},
      {KMOD_LCTRL, ModCtrl},
      {KMOD_RCTRL, ModCtrl},
      {KMOD_LALT, ModAlt},
      {KMOD_RALT, ModAlt},
      {KMOD_MODE, ModNone},                        // AltGr
      {KMOD_LCTRL | KMOD_RALT, ModNone},           // AltGr as some systems report it
      {KMOD_LSHIFT | KMOD_LCTRL | KMOD_LALT, ModShift | ModCtrl | ModAlt},
      {KMOD_CAPS, ModCapsLock},
      {KMOD_NUM | KMOD_LSHIFT, ModNumLock | ModShift},
  };
  for (const Case& c : cases) EXPECT_EQ(ModsFor(c.sdl), c.want) << std::hex << c.sdl;
}

// All three kinds of call go into one list, so their order relative to each other is checked too.
struct Recorder : KeySink {
  std::vector<std::string> got;
  void Key(HostKey key, Mods mods) override {
    got.push_back("key " + std::to_string(static_cast<int>(key)) + " " + std::to_string(mods));
  }
  void Char(Byte c) override { got.push_back("char " + std::to_string(c)); }
  void Code(Byte ch, Byte scan) override { got.push_back("code " + std::to_string(ch) + " " + std::to_string(scan)); }
};

// Must build exactly the text that Recorder::Key builds; change the two together.
std::string KeyText(HostKey key, Mods mods) {
  return "key " + std::to_string(static_cast<int>(key)) + " " + std::to_string(mods);
}

// Fields not set here stay zero, the event's type among them: whether KeyDown or KeyUp is called
// says which event it is.
SDL_KeyboardEvent Ev(SDL_Keycode sym, SDL_Scancode scan, std::uint16_t mod = KMOD_NONE, bool repeat = false) {
  SDL_KeyboardEvent e{};
  e.keysym.sym = sym;
  e.keysym.scancode = scan;
  e.keysym.mod = mod;
  e.repeat = repeat ? 1 : 0;
  return e;
}

// For a printable key the key down records nothing; the character comes from the text that
// follows. That is why each down and text pair here gives one "char" line, a repeated one
// included.
TEST(KeyInput, PrintableKeysTypeTheirTextOnce) {
  Recorder r;
  KeyInput in(r);
  in.KeyDown(Ev(SDLK_a, SDL_SCANCODE_A));
  in.Text("a");
  in.KeyUp(Ev(SDLK_a, SDL_SCANCODE_A));
  in.KeyDown(Ev(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT));
  in.Text("A");
  in.KeyDown(Ev(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, true));  // the desktop's repeat
  in.Text("A");
  in.KeyDown(Ev(SDLK_q, SDL_SCANCODE_Q, KMOD_MODE));  // AltGr+Q on a German layout
  in.Text("@");
  in.Text("\xC3\xA9");      // é
  // Adds nothing to the list: 130 for the é is followed directly by 1 for the smiley.
  in.Text("\xE2\x82\xAC");  // the euro sign: no CP437 code
  in.Text("\xE2\x98\xBA");  // the smiley of 01h
  EXPECT_EQ(r.got, (std::vector<std::string>{"char 97", "char 65", "char 65", "char 64", "char 130", "char 1"}));
}

// A key that is passed on as a key must not type as well, so text arriving right after it is
// swallowed.
TEST(KeyInput, OtherKeysGoByTheKeyAndTheirTextIsDropped) {
  Recorder r;
  KeyInput in(r);
  in.KeyDown(Ev(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL));  // no text follows Ctrl+A
  in.KeyDown(Ev(SDLK_x, SDL_SCANCODE_X, KMOD_LALT));
  in.Text("x");  // some systems send the letter with Alt
  in.KeyDown(Ev(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM));
  in.Text("5");
  in.KeyDown(Ev(SDLK_F2, SDL_SCANCODE_F2));
  // Ends the wait for F2's text, so the "y" that follows is typed as 121 instead of being dropped.
  in.Other();
  in.Text("y");  // not the key's text: something else came between
  in.KeyDown(Ev(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT));
  in.KeyDown(Ev(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL));
  in.KeyDown(Ev(SDLK_PAUSE, SDL_SCANCODE_PAUSE));              // Pause alone: the PC's own, nothing here
  in.KeyDown(Ev(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL));  // Ctrl+Break: the BIOS's empty code
  EXPECT_EQ(r.got, (std::vector<std::string>{KeyText(HostKey::A, ModCtrl), KeyText(HostKey::X, ModAlt),
                                             KeyText(HostKey::Keypad5, ModNumLock), KeyText(HostKey::F2, ModNone),
                                             "char 121", KeyText(HostKey::Tab, ModShift),
                                             KeyText(HostKey::Left, ModCtrl), "code 0 0"}));
}

// The digits form a decimal number, sent with scan code 0 when Alt is let go: 1, 9, 7 gives 197,
// and a leading 0 changes nothing. The number is kept to a byte, so 300 gives 300 - 256 = 44, and
// 256 gives 0, which sends nothing.
TEST(KeyInput, AltWithKeypadDigitsEntersACode) {
  struct Case {
    std::vector<SDL_Scancode> digits;
    std::vector<std::string> want;
  } cases[] = {
      {{SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, {"code 65 0"}},
      {{SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_7}, {"code 197 0"}},
      {{SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_1}, {"code 21 0"}},
      {{SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0}, {"code 44 0"}},  // 300 in a byte
      {{SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6}, {}},             // 0: nothing
  };
  for (const Case& c : cases) {
    Recorder r;
    KeyInput in(r);
    for (SDL_Scancode d : c.digits) {
      // The symbol is unknown on purpose: the digit has to be recognised by its scancode alone.
      in.KeyDown(Ev(SDLK_UNKNOWN, d, KMOD_LALT));
      in.KeyUp(Ev(SDLK_UNKNOWN, d, KMOD_LALT));
    }
    in.KeyUp(Ev(SDLK_LALT, SDL_SCANCODE_LALT));
    EXPECT_EQ(r.got, c.want);
  }
  // Another key in between voids the number; losing the focus too.
  Recorder r;
  KeyInput in(r);
  in.KeyDown(Ev(SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_LALT));
  // Alt+B is still passed on as a key, but the 6 before it is forgotten; otherwise letting go of
  // Alt would add "code 6 0".
  in.KeyDown(Ev(SDLK_b, SDL_SCANCODE_B, KMOD_LALT));
  in.KeyUp(Ev(SDLK_LALT, SDL_SCANCODE_LALT));
  in.KeyDown(Ev(SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_LALT));
  in.FocusLost();
  in.KeyUp(Ev(SDLK_LALT, SDL_SCANCODE_LALT));
  EXPECT_EQ(r.got, (std::vector<std::string>{KeyText(HostKey::B, ModAlt)}));
}

TEST(KeyInput, HostShortcutsReachNoProgram) {
  Recorder r;
  KeyInput in(r);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)), Shortcut::ToggleFullscreen);
  // A held shortcut returns None, as an ordinary key does, yet it must not reach the program
  // either; the check for an empty list below covers that.
  EXPECT_EQ(in.KeyDown(Ev(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true)), Shortcut::None);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT)), Shortcut::ToggleFullscreen);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL)), Shortcut::Screenshot);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F6, SDL_SCANCODE_F6, KMOD_LCTRL)), Shortcut::Film);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F6, SDL_SCANCODE_F6, KMOD_LCTRL, true)), Shortcut::None);  // held: one toggle
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F12, SDL_SCANCODE_F12)), Shortcut::StepSpeed);
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F12, SDL_SCANCODE_F12, 0, true)), Shortcut::None);  // held: one step
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F12, SDL_SCANCODE_F12, KMOD_RSHIFT)), Shortcut::NormalSpeed);
  EXPECT_TRUE(r.got.empty());
  // None is also the answer for keys passed on, so the recorded list is what shows that F5 and
  // Enter without modifiers arrived.
  EXPECT_EQ(in.KeyDown(Ev(SDLK_F5, SDL_SCANCODE_F5)), Shortcut::None);  // plain F5 is the program's
  EXPECT_EQ(in.KeyDown(Ev(SDLK_RETURN, SDL_SCANCODE_RETURN)), Shortcut::None);
  EXPECT_EQ(r.got, (std::vector<std::string>{KeyText(HostKey::F5, ModNone), KeyText(HostKey::Enter, ModNone)}));
}

}  // namespace
}  // namespace pc::sdl
