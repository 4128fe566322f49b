// The match protocol: every message comes out of the decoder as it went
// in, however the bytes are cut on the way, and bytes that are not the
// protocol fail it, once and for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/session/protocol.h"

namespace pc::session::protocol {
namespace {

using common::MachineInput;

// The Hello has to stay first. The round trip needs it there because the decoder refuses keys that
// come before a hello, and the failure test takes element 0 as its good greeting.
std::vector<Message> AllKinds() {
  Hello hello;
  hello.program = "drox";
  hello.programsVersion = "1";
  hello.args = {"A.GYF", ""};
  hello.code = "4821";
  hello.speedMilli = 8000;
  hello.folderDigest = 0x0123456789ABCDEFull;
  // A step's input that carries a speed and no key; it goes last into the Keys message below,
  // whose inputs run in step order (298, then 300 several times over).
  protocol::StepInput speed{300, {}, false, false, false, 64000};
  return {hello,
          Start{10000, 2},
          Start{10000, 40, 8000, 2},
          Keys{12, 11, {}},
          Keys{300, 294, {{298, MachineInput::KeyPress(HostKey::Up, ModShift), false, true}, {300, MachineInput::Typed('w')},
                     {300, MachineInput::Typed('p'), true, true}, {300, MachineInput::MouseTo(639, 479)}, {300, MachineInput::Buttons(3), false, true},
                     {300, MachineInput::BiosCode(0, 0x48)}, speed}},
          Digest{100, 0xFEDCBA9876543210ull},
          Ping{123456789, 6},
          Pong{123456789},
          Bye{Bye::Why::WentApart, "the machines went apart at 3.00 s"},
          File{"sub/A.GYF", false, false, 4000},
          File{"sub", true, true, 0},
          FileBytes{std::string(FileBytesAtOnce, '\xB2')}};
}

TEST(Protocol, MessagesComeOutAsTheyWentInWhateverTheCuts) {
  std::string stream;
  for (const Message& m : AllKinds()) stream += Encode(m);
  // One byte at a time cuts inside everything longer than a byte, three cut at shifting places,
  // and the whole stream brings many messages in one Feed.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, stream.size()}) {
    SCOPED_TRACE(piece);
    Decoder d;
    std::vector<Message> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // substr shortens the last piece by itself. Next is then asked until it has nothing more,
      // since one piece may complete several messages or none.
      d.Feed(std::string_view(stream).substr(at, piece));
      while (auto m = d.Next()) got.push_back(*m);
    }
    EXPECT_FALSE(d.Failed()) << d.Error();
    EXPECT_EQ(got, AllKinds());
  }
}

TEST(Protocol, BytesThatAreNotOursFailTheDecoder) {
  // Puts the length in a single byte ahead of the message, which is enough for the short bodies
  // below (at most 10 bytes).
  auto body = [](std::string b) { return std::string(1, static_cast<char>(b.size())) + b; };
  std::string hello = Encode(AllKinds()[0]);
  std::string otherName = hello;
  // Overwriting a byte keeps the size, so the length in front still fits and only the name is
  // wrong.
  otherName[3] = 'X';  // "pc-match" is no longer its name
  // What comes first, before a greeting; then what comes after one.
  struct Case {
    const char* what;
    bool greeted;
    std::string bytes;
  };
  // Bytes that hold a zero are given with their count: built from the bare literal, the string
  // would end at the first zero and test another message.
  const std::vector<Case> cases = {
      {"an HTTP request", false, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a TLS hello", false, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"keys before a hello", false, Encode(Keys{1, 0, {}})},
      {"another protocol's hello", false, otherName},
      {"an empty message", true, std::string(1, '\0')},
      {"a length past the limit", true, "\xff\xff\x7f"},
      {"an unknown type", true, body("\x09")},
      {"a message with bytes left over", true, body(std::string("\x06\x05\x00", 3))},
      {"keys out of step order", true, body(std::string("\x03\x0a\x01\x02\x00\x02\x61\x11\x02\x62", 10))},
      {"an input with a flag no machine sends", true, body(std::string("\x03\x01\x00\x01\x04\x02\x61", 7))},
      {"keys sent from before the start", true, body(std::string("\x03\x01\x02\x00", 4))},
      {"a key past the table", true, body(std::string("\x03\x01\x00\x01\x00\x01\xf0\x00", 8))},
      {"a start with no step", true, body(std::string("\x02\x00\x02", 3))},
      {"an unknown reason to leave", true, body(std::string("\x07\x09\x00", 3))},
      {"a speed no match runs", true, body(std::string("\x03\x01\x00\x01\x04\x01", 6))},
      {"a start at a speed no match runs", true, body(std::string("\x02\x01\x02\x00\x00", 5))},
      {"a file with a flag no side sends", true, body(std::string("\x08\x01\x61\x04\x00", 5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoder d;
    // The good hello gets the decoder past its greeting, so that the failure comes from the case's
    // own bytes and not from a missing hello.
    if (c.greeted) {
      d.Feed(hello);
      ASSERT_TRUE(d.Next().has_value());
    }
    d.Feed(c.bytes);
    EXPECT_FALSE(d.Next().has_value());
    // Getting no message is not enough, as a message still incomplete gives none either.
    EXPECT_TRUE(d.Failed());
    // Once failed, good bytes do not bring it back.
    d.Feed(Encode(Ping{1, 1}));
    EXPECT_FALSE(d.Next().has_value());
  }
}

}  // namespace
}  // namespace pc::session::protocol
