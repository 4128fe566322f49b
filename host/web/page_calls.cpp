#include "host/web/page_calls.h"

#include <emscripten.h>

#include <array>

#include "platform/display.h"

// The page's functions live on Module.pcWeb (site/pc-web.js).

EM_JS(int, pc_page_take_event, (std::int32_t* ints, char* code, int codeSize, char* text, int textSize), {
  const e = Module.pcWeb.takeEvent();
  if (!e) return 0;
  HEAP32[ints >> 2] = e.type;
  HEAP32[(ints >> 2) + 1] = e.a | 0;
  HEAP32[(ints >> 2) + 2] = e.b | 0;
  HEAP32[(ints >> 2) + 3] = e.c | 0;
  stringToUTF8(e.code || "", code, codeSize);
  stringToUTF8(e.text || "", text, textSize);
  return 1;
});

// Straight on Asyncify's own sleep rather than through a promise: the wake-up
// is the timer's or the event's task itself, with nothing queued after it,
// and an event already queued goes on at once without unwinding the stack
// (CMakeLists.txt names it among the imports that may sleep).
EM_JS(void, pc_page_sleep, (double ms), { Asyncify.handleSleep((wakeUp) => Module.pcWeb.sleep(ms, wakeUp)); });

EM_JS(void, pc_page_set_picture_size, (int width, int height), { Module.pcWeb.setPictureSize(width, height); });

// A frame goes to the page as one buffer of its own, which the page hands on
// to the picture's worker without another copy: a header of 32-bit words
// (the frame's number and whether to say when it is drawn, both the page's
// to fill in; the count of areas; x, y, w, h of each), then the areas' pixels.
EM_JS(void, pc_page_present, (const void* parts, int width, int height, const int* areas, int count), {
  const head = 3 + 4 * count;
  let bytes = 0;
  for (let i = 0; i < count; ++i) bytes += HEAP32[(areas >> 2) + 4 * i + 2] * HEAP32[(areas >> 2) + 4 * i + 3] * 4;
  const frame = new ArrayBuffer(4 * head + bytes);
  const ints = new Int32Array(frame, 0, head);
  ints[2] = count;
  ints.set(HEAP32.subarray(areas >> 2, (areas >> 2) + 4 * count), 3);
  new Uint8Array(frame, 4 * head).set(HEAPU8.subarray(parts, parts + bytes));
  Module.pcWeb.present(frame, width, height);
});

EM_JS(void, pc_page_cursor, (int x, int y, int w, int h, int rgb, double litFromMs, double phaseMs), {
  Module.pcWeb.cursor(x, y, w, h, rgb >>> 0, litFromMs, phaseMs);
});

EM_JS(void, pc_page_hide_pointer, (int hidden), { Module.pcWeb.hidePointer(hidden != 0); });

EM_JS(void, pc_page_speaker, (double atMs, int divisor, double hz, double highShare, int edges), {
  Module.pcWeb.speaker(atMs, divisor, hz, highShare, edges != 0);
});

EM_JS(void, pc_page_text_screen, (const std::uint8_t* bytes, int size), {
  Module.pcWeb.textScreen(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(int, pc_page_sample_rate, (), { return Module.pcWeb.sampleRate() | 0; });

EM_ASYNC_JS(int, pc_page_keep_files, (), { return await Module.pcWeb.keepFiles(); });

EM_JS(int, pc_page_option, (const char* name), { return Module.pcWeb.option(UTF8ToString(name)) | 0; });

EM_JS(void, pc_page_setting, (const char* name, char* out, int size), {
  stringToUTF8(String(Module.pcWeb.setting(UTF8ToString(name)) || ""), out, size);
});

EM_JS(void, pc_page_speed_changed, (const char* label), { Module.pcWeb.speedChanged(UTF8ToString(label)); });

EM_JS(void, pc_page_ended, (int exitCode, const char* report, const char* words), {
  Module.pcWeb.ended(exitCode, UTF8ToString(report), UTF8ToString(words));
});

namespace pc::web::page {

bool TakeEvent(Event& event) {
  std::array<std::int32_t, 4> ints{};
  std::array<char, 64> code{};
  std::array<char, 1024> text{};
  if (pc_page_take_event(ints.data(), code.data(), static_cast<int>(code.size()), text.data(),
                         static_cast<int>(text.size())) == 0) {
    return false;
  }
  event.type = static_cast<Event::Type>(ints[0]);
  event.a = ints[1];
  event.b = ints[2];
  event.c = ints[3];
  event.code = code.data();
  event.text = text.data();
  return true;
}

void Sleep(double ms) { pc_page_sleep(ms); }
double NowMs() { return emscripten_get_now(); }
void SetPictureSize(int width, int height) { pc_page_set_picture_size(width, height); }
void Present(const std::uint32_t* parts, int width, int height, const std::vector<scaling::Rect>& areas) {
  static_assert(sizeof(scaling::Rect) == 4 * sizeof(int));
  pc_page_present(parts, width, height, reinterpret_cast<const int*>(areas.data()), static_cast<int>(areas.size()));
}
void Cursor(const scaling::Rect& box, std::uint32_t rgb, double litFromMs, double phaseMs) {
  pc_page_cursor(box.x, box.y, box.w, box.h, static_cast<int>(rgb), litFromMs, phaseMs);
}
void HidePointer(bool hidden) { pc_page_hide_pointer(hidden ? 1 : 0); }
void Speaker(double atMs, unsigned divisor, double hz, double highShare, bool edges) {
  pc_page_speaker(atMs, static_cast<int>(divisor), hz, highShare, edges ? 1 : 0);
}
void TextScreen(const std::uint8_t* bytes) { pc_page_text_screen(bytes, TextPageBytes); }
int SampleRate() { return pc_page_sample_rate(); }
bool KeepFiles() { return pc_page_keep_files() != 0; }
int Option(const char* name) { return pc_page_option(name); }
std::string Setting(const char* name) {
  std::array<char, 64> text{};
  pc_page_setting(name, text.data(), static_cast<int>(text.size()));
  return text.data();
}
void SpeedChanged(const std::string& label) { pc_page_speed_changed(label.c_str()); }
void Ended(int exitCode, const std::string& report, const std::string& words) {
  pc_page_ended(exitCode, report.c_str(), words.c_str());
}

}  // namespace pc::web::page
