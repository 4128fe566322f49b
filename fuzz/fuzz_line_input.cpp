// Console line input under random keys, in a random window: every line stays
// within 126 characters and its caller's length, the echo never touches a
// cell outside the window, and the cursor stays inside it.
//
// Input: window corners, cursor, attribute, length and flags (8 bytes), then
// pairs of bytes, each one key press or typed character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

class FuzzHost : public pc::Host {
 public:
  FuzzHost(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  pc::Nanos Now() override { return now_; }

  void Idle(const pc::IdleRequest& request) override {
    if (request.kind == pc::IdleRequest::Kind::Time) {
      if (now_ < request.until) now_ = request.until;
      return;
    }
    now_ += pc::NanosPerMilli;
    if (pos_ + 2 > size_) throw pc::StopRun{pc::StopRun::Why::InputSpent, 0, {}};
    std::uint8_t how = data_[pos_], what = data_[pos_ + 1];
    pos_ += 2;
    pc::Keyboard& keyboard = pc::TheMachine().keyboard();
    if (how & 1) {
      keyboard.TypeChar(what);
    } else {
      auto key = static_cast<pc::HostKey>(what % static_cast<unsigned>(pc::HostKey::Count));
      keyboard.PressKey(key, static_cast<pc::Mods>((how >> 1) & 31));
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  pc::Nanos now_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t* setup = data;
  FuzzHost host(data + 8, size - 8);
  pc::RunBody(host, [&] {
    pc::Machine& m = pc::TheMachine();
    Byte* page = m.TextPage();
    for (int i = 0; i < pc::TextPageBytes; ++i) page[i] = static_cast<Byte>(i * 7 + 3);
    std::vector<Byte> before(page, page + pc::TextPageBytes);
    Window(setup[0] % 82, setup[1] % 27, setup[2] % 82, setup[3] % 27);
    GotoXY(setup[4] % 82, setup[5] % 27);
    TextAttr = setup[6];
    std::size_t maxChars = setup[7] & 0x7F;
    if (setup[7] & 0x80) maxChars = 255;
    int left = WindMin & 0xFF, top = WindMin >> 8, right = WindMax & 0xFF, bottom = WindMax >> 8;

    // The recheck runs after each line and, through the guard, when the
    // input ends in the middle of one.
    auto checkScreen = [&] {
      for (int row = 0; row < pc::TextRows; ++row) {
        for (int col = 0; col < pc::TextCols; ++col) {
          if (col >= left && col <= right && row >= top && row <= bottom) continue;
          int at = (row * pc::TextCols + col) * 2;
          Check(page[at] == before[static_cast<std::size_t>(at)]);
          Check(page[at + 1] == before[static_cast<std::size_t>(at) + 1]);
        }
      }
      int x = WhereX(), y = WhereY();
      Check(x >= 1 && x <= right - left + 1 && y >= 1 && y <= bottom - top + 1);
    };
    struct Guard {
      decltype(checkScreen)& check;
      ~Guard() { check(); }
    } guard{checkScreen};

    for (;;) {
      std::string line = "x";
      ReadLn(line, maxChars);
      Check(line.size() <= 126 && line.size() <= maxChars);
      checkScreen();
    }
  }, pc::MachineConfig{});
  return 0;
}
