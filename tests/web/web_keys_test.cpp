/*
 * Browser key events and pasted text go through WebKeys into a recording sink, and the BIOS codes
 * that come out are compared with tables. WebKeys keeps state between calls, such as an Alt code
 * half entered or a CR at the end of a paste, so each case starts with a new one. The last test is
 * separate and checks the arithmetic that sizes the picture on the page.
 */
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/page_layout.h"
#include "platform/machine.h"

namespace pc::web {
namespace {

// What reaches the BIOS buffer, through the platform's key table.
class Recorder : public KeySink {
 public:
  // A key the table has no code for is dropped here, so an empty result can come from WebKeys or
  // from the table.
  void Key(HostKey key, Mods mods) override {
    if (std::optional<BiosKey> k = BiosKeyFor(key, mods)) keys.push_back(*k);
  }
  void Char(Byte cp437) override { keys.push_back(BiosKeyForChar(cp437)); }
  // Stored as given, without the key table; this is the way for codes that no key lookup yields.
  void Code(Byte ch, Byte scan) override { keys.push_back({ch, scan}); }
  std::vector<BiosKey> keys;
};

// A key press as the browser reports it: code names the physical key by its US place, key is what
// the layout makes of it.
struct Press {
  const char* code;
  const char* key;
  std::uint8_t mods = 0;
};

// Ctrl follows the marked letter where it is a Latin one: KeyQ marked "a" gives 0x01 with the scan
// code of A. A Cyrillic letter has no such code, so the place KeyA decides. A typed character
// takes the scan code of the US key that carries it, 0x08 for '&', or 0 where there is none.
TEST(WebKeys, TypedTextByKeyEverythingElseByTheKeyTable) {
  constexpr std::uint8_t Shift = BrowserShift, Ctrl = BrowserCtrl, Alt = BrowserAlt, NumLock = BrowserNumLock;
  struct Case {
    Press press;
    std::vector<BiosKey> want;
    const char* what;
  } cases[] = {
      {{"KeyA", "a"}, {{'a', 0x1E}}, "a letter"},
      {{"KeyQ", "a"}, {{'a', 0x1E}}, "AZERTY: the key marked A types a"},
      {{"KeyQ", "a", Ctrl}, {{0x01, 0x1E}}, "AZERTY: Ctrl and the key marked A"},
      {{"KeyA", "ф", Ctrl}, {{0x01, 0x1E}}, "Cyrillic layout: Ctrl by place"},
      {{"KeyX", "x", Alt}, {{0, 0x2D}}, "Alt+X"},
      {{"Digit1", "&"}, {{'&', 0x08}}, "AZERTY digit row types its character"},
      {{"Semicolon", "é"}, {{0x82, 0}}, "a character of CP437 with no US key"},
      {{"KeyQ", "@", Ctrl | Alt | BrowserAltGraph}, {{'@', 0x03}}, "AltGr types, it is no Ctrl or Alt"},
      {{"Space", " "}, {{' ', 0x39}}, "Space"},
      {{"Enter", "Enter"}, {{13, 0x1C}}, "Enter"},
      {{"Tab", "Tab", Shift}, {{0, 0x0F}}, "Shift+Tab"},
      {{"F2", "F2"}, {{0, 0x3C}}, "F2"},
      {{"F10", "F10", Shift}, {{0, 0x5D}}, "Shift+F10"},
      {{"ArrowLeft", "ArrowLeft"}, {{0xE0, 0x4B}}, "a grey cursor key"},
      {{"Numpad5", "5", NumLock}, {{'5', 0x4C}}, "the keypad with Num Lock: its own scan code"},
      {{"Numpad8", "ArrowUp"}, {{0, 0x48}}, "the keypad without Num Lock"},
      {{"NumpadEnter", "Enter"}, {{13, 0xE0}}, "keypad Enter"},
      {{"ShiftLeft", "Shift", Shift}, {}, "a modifier alone"},
      {{"Quote", "Dead"}, {}, "a dead key"},
      {{"PrintScreen", "PrintScreen"}, {}, "a key the PC lacks here"},
      {{"Pause", "Pause"}, {}, "Pause alone: the PC's own, nothing here"},
      {{"Pause", "Cancel", Ctrl}, {{0, 0}}, "Ctrl+Break: the BIOS's empty code"},
  };
  for (const Case& c : cases) {
    Recorder r;
    WebKeys keys(r);
    keys.KeyDown(c.press.code, c.press.key, c.press.mods, false);
    EXPECT_EQ(r.keys, c.want) << c.what;
  }
}

// The digits build a decimal number while Alt is held: 6 then 5 gives 65. 300 does not fit a byte
// and comes out as 300 - 256 = 44.
TEST(WebKeys, AltWithKeypadDigitsEntersTheCodeWhenAltIsReleased) {
  struct Case {
    std::vector<const char*> digits;
    std::vector<BiosKey> want;
  } cases[] = {
      {{"Numpad6", "Numpad5"}, {{65, 0}}},
      {{"Numpad3", "Numpad0", "Numpad0"}, {{300 & 0xFF, 0}}},  // the BIOS keeps a byte
      {{"Numpad0"}, {}},                                          // 0 gives nothing
  };
  for (const Case& c : cases) {
    Recorder r;
    WebKeys keys(r);
    for (const char* d : c.digits) keys.KeyDown(d, "", BrowserAlt, false);
    // Nothing may be sent while Alt is still down, since another digit could follow.
    EXPECT_TRUE(r.keys.empty());
    keys.KeyUp("AltLeft");
    EXPECT_EQ(r.keys, c.want);
  }
  // Losing the keyboard halfway voids the code.
  Recorder r;
  WebKeys keys(r);
  keys.KeyDown("Numpad6", "", BrowserAlt, false);
  // Without this the release of Alt would deliver character 6 from the one digit entered.
  keys.FocusLost();
  keys.KeyUp("AltLeft");
  EXPECT_TRUE(r.keys.empty());
}

TEST(WebKeys, PastedTextAsKeys) {
  Recorder r;
  WebKeys keys(r);
  // CR LF and a lone LF each become one Enter, and é goes through CP437 as 0x82. The emoji has no
  // CP437 character and is dropped without a substitute. The final CR sends its Enter at once, so
  // the next piece must swallow the LF it begins with.
  keys.Paste("a\r\nb\tc\né😀\r");
  keys.Paste("\nd");  // the LF of a CR LF cut between two pieces
  std::vector<BiosKey> want{{'a', 0x1E}, {13, 0x1C}, {'b', 0x30}, {9, 0x0F}, {'c', 0x2E}, {13, 0x1C}, {0x82, 0},
                            {13, 0x1C}, {'d', 0x20}};
  EXPECT_EQ(r.keys, want);
}

// Whole multiples where they fill 85 % of the limiting side, else the
// largest that fits; with whole pixels only, whole multiples down to one.
TEST(PagePictureSize, WholeMultiplesWhereTheyFillTheRoomElseTheLargestThatFits) {
  // With FourToThree the height follows from the width, so 720x400 counts as 720x540 and its
  // double is 1440x1080. Fitted sizes round down: a width of 1170 gives 877.5 lines, hence 877.
  // When even one whole picture is too large, wholeOnly gives way to the fitted size, as 500x375
  // shows.
  struct Case {
    int roomW, roomH, srcW, srcH;
    Aspect aspect;
    bool wholeOnly;
    PictureSize want;
  } cases[] = {
      {1500, 1128, 720, 400, Aspect::FourToThree, false, {1440, 1080}}, // 2x fills 96 %
      {1920, 1032, 640, 480, Aspect::FourToThree, false, {1280, 960}},  // 2x fills 93 %
      {1920, 912, 640, 480, Aspect::FourToThree, false, {1216, 912}},   // 1x would fill 53 %
      {1920, 912, 640, 480, Aspect::FourToThree, true, {640, 480}},
      {1920, 852, 720, 400, Aspect::FourToThree, false, {1136, 852}},   // 1536x730 at a ratio of 1.25
      {1920, 852, 720, 400, Aspect::FourToThree, true, {720, 540}},
      {1280, 952, 640, 400, Aspect::Square, false, {1280, 800}},        // square pixels
      {1200, 860, 640, 400, Aspect::Square, false, {1200, 750}},        // 1x would fill 53 %
      {1170, 1650, 640, 480, Aspect::FourToThree, false, {1170, 877}},  // a phone upright
      {500, 400, 720, 400, Aspect::FourToThree, true, {500, 375}},      // smaller than one picture
      {700, 300, 640, 480, Aspect::FourToThree, false, {400, 300}},
      {0, 900, 720, 400, Aspect::FourToThree, false, {0, 0}},           // no room yet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PagePictureSize(c.roomW, c.roomH, c.srcW, c.srcH, c.aspect, c.wholeOnly), c.want)
        << c.roomW << "x" << c.roomH << " for " << c.srcW << "x" << c.srcH << (c.wholeOnly ? " whole" : "");
  }
}

}  // namespace
}  // namespace pc::web
