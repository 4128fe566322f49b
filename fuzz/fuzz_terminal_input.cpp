// The terminal input decoder on arbitrary bytes: no crash, the same events
// however the bytes are split into reads, sane events, and nothing typed from
// a control sequence that is not a key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/input_decoder.h"

using pc::terminal::InputDecoder;
using pc::terminal::InputEvent;

namespace {

std::vector<InputEvent> Decode(const std::string& bytes, std::size_t chunk) {
  InputDecoder d;
  std::vector<InputEvent> out;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) d.Feed(std::string_view(bytes).substr(i, chunk), out);
  d.Flush(out);
  return out;
}

void Fail(int line) {
  std::fprintf(stderr, "fuzz_terminal_input: check on line %d failed\n", line);
  std::abort();
}
#define Check(ok) ((ok) ? void() : Fail(__LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t chunk = 1 + data[0] % 7;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<InputEvent> whole = Decode(bytes, bytes.size() + 1);
  Check(Decode(bytes, chunk) == whole);
  for (const InputEvent& e : whole) {
    if (e.type == InputEvent::Type::Key) Check(e.key != pc::HostKey::None && e.key < pc::HostKey::Count);
    if (e.type == InputEvent::Type::Text) Check(e.text >= 0x20 && e.text != 0x7F && !(e.text >= 0x80 && e.text < 0xA0));
    if (e.type == InputEvent::Type::Mouse) Check(e.col >= 0 && e.row >= 0 && e.buttons <= 7);
  }

  // The same bytes shaped as one control sequence: parameter bytes,
  // intermediates, a final byte. Unless it is a key given as a code point
  // (CSI u, CSI 27;m;c ~), no text may come of it.
  bool csi = (data[0] & 0x80) != 0;
  std::string seq = csi ? "\x1b[" : "\x1bO";
  std::size_t n = bytes.size();
  std::size_t params = n > 1 ? n - 1 : 0;
  std::size_t inters = csi && params > 0 ? static_cast<unsigned char>(bytes[0]) % 3 : 0;
  for (std::size_t i = 0; i < params; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!csi) seq += b % 11 == 10 ? ';' : static_cast<char>('0' + b % 11);
    else seq += i + inters >= params ? static_cast<char>(0x20 + b % 16) : static_cast<char>(0x30 + b % 16);
  }
  char fin = static_cast<char>(0x40 + (n > 0 ? static_cast<unsigned char>(bytes[n - 1]) : 0) % 63);
  seq += fin;
  if (csi && (fin == 'u' || fin == '~')) return 0;
  if (csi && params == 0 && fin == '[') return 0;  // the Linux console's ESC [ [ needs one more byte
  for (const InputEvent& e : Decode(seq, chunk)) Check(e.type != InputEvent::Type::Text);
  return 0;
}
