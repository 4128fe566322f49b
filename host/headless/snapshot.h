// Snapshot files of the emulated screen and speaker, for the headless host,
// the runner and tests.
#pragma once
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/machine.h"

namespace pc::headless {

// The text page as UTF-8: 25 lines of 80 glyphs (CP437 mapped to Unicode,
// 00h and FFh as blanks), each ended by "\n".
std::string ScreenText(const DisplayView& view);
// The 4000 bytes of the text page.
std::vector<unsigned char> ScreenBytes(const DisplayView& view);
// Text mode: 640x400 RGB from the CP437 8x16 font (blink drawn in its on
// phase, no cursor). Graphics mode: an indexed PNG of the 640x480 framebuffer
// whose palette indices are the colour numbers. Throws std::runtime_error.
void WritePng(const std::string& path, const DisplayView& view);
// One line a change: "<ms with 3 decimals> <hz>" or "<ms> off".
std::string SpeakerLogText(const std::vector<SpeakerChange>& log);
// The speaker as 16-bit mono PCM at 44100 Hz, square waves of the PC timer's
// frequency, from time 0 to `end` or the log's last change if later.
void WriteWav(const std::string& path, const std::vector<SpeakerChange>& log, Nanos end);

// Writes the kind of snapshot the file's extension names (.txt .bin .png .log
// .wav). Throws std::runtime_error on an unknown extension or a write error.
void WriteSnapshot(const std::string& path, HeadlessHost& host);

}  // namespace pc::headless
