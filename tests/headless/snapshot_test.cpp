// Snapshot files: screen text and bytes, PNG pictures, the speaker's log and
// its sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/headless/headless_host.h"
#include "tests/support/png_read.h"
#include "host/headless/snapshot.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/vga_font.h"
#include "platform/vga_palette.h"

namespace {

namespace fs = std::filesystem;
using pc::NanosPerMilli;
using pc::headless::SpeakerChange;

// Turns hand-made screens and speaker logs into text, raw bytes, PNG and WAV, then reads the
// results back to compare cells, pixels and samples. The fixture owns the text page and the frame
// buffer that its view points to, so a test changes them in place and hands the same view to the
// writer. The speaker tests need no view and pass lists of changes instead. The last test runs a
// body on a HeadlessHost and writes every kind of snapshot from that host.
class Snapshot : public testing::Test {
 protected:
  fs::path dir;
  std::vector<Byte> page = std::vector<Byte>(pc::TextPageBytes);
  std::vector<Byte> framebuffer = std::vector<Byte>(pc::GraphWidth * pc::GraphHeight);
  pc::DisplayView view;

  Snapshot() {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("snapshot_test_" + std::to_string(::getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // A cell is its character and then its attribute; 07h is light grey on black.
    for (int i = 0; i < pc::TextPageBytes; i += 2) page[i] = ' ', page[i + 1] = 0x07;
    // The view keeps pointers into the two vectors, so a test must not resize them.
    view.text = page.data();
    view.framebuffer = framebuffer.data();
  }
  ~Snapshot() override { fs::remove_all(dir); }

  // Writes one cell a byte, all with the same attribute, from a column and row counted from 0.
  // Cell (79, 24) starts at (24 * 80 + 79) * 2 = 3998, the last pair of the page. Text that passes
  // column 79 runs on into the next row, and the caller must keep it inside the page.
  void Put(int col, int row, std::string_view bytes, Byte attr) {
    for (char c : bytes) {
      page[static_cast<std::size_t>(row * 80 + col) * 2] = static_cast<Byte>(c);
      page[static_cast<std::size_t>(row * 80 + col) * 2 + 1] = attr;
      ++col;
    }
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A final newline adds no empty line, so 25 ended lines give 25 entries.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(Snapshot, ScreenTextIsTheDisplayFormInUtf8) {
  Put(0, 0, "Hello", 0x1E);
  Put(0, 1, "\xC9\xCD\xBB\xB0\xB1\xB2\xDB", 0x07);
  // The length is given because the leading NUL would otherwise end the string at once.
  Put(0, 2, std::string_view("\x00\xFF\x01\x7F", 4), 0x07);
  Put(79, 24, "!", 0x07);
  std::string text = pc::headless::ScreenText(view);
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "Hello" + std::string(75, ' '));
  EXPECT_EQ(lines[1], "╔═╗░▒▓█" + std::string(73, ' '));
  // NUL and FFh have no glyph to show and come out as spaces, so the row still holds 80
  // characters.
  EXPECT_EQ(lines[2], "  ☺⌂" + std::string(76, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "!");
  EXPECT_EQ(lines[3], std::string(80, ' '));

  std::vector<unsigned char> bytes = pc::headless::ScreenBytes(view);
  ASSERT_EQ(bytes.size(), 4000u);
  // Unlike the text form, the byte form keeps NUL and FFh as they are, and the attributes too.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), page.begin()));
}

TEST_F(Snapshot, GraphicsPngIsIndexedByColourNumber) {
  view.graphics = true;
  for (int y = 0; y < pc::GraphHeight; ++y) {
    for (int x = 0; x < pc::GraphWidth; ++x) {
      // Sixteen bars of 40 pixels fill the 640 columns, and each row shifts the colours by one, so
      // a picture with rows or columns out of place would not match.
      framebuffer[static_cast<std::size_t>(y * pc::GraphWidth + x)] = static_cast<Byte>((x / 40 + y) % 16);
    }
  }
  pc::headless::WritePng(Path("g.png"), view);
  test_support::IndexedImage image = test_support::ReadIndexedPng(Path("g.png"));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.pixels, framebuffer);
  ASSERT_EQ(image.palette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(image.palette[i], pc::VgaPalette[i]) << i;
  // Colour 6 is the VGA's brown, with half the green of a dark yellow AAAA00h.
  EXPECT_EQ(image.palette[6].Packed(), 0xAA5500u);
}

TEST_F(Snapshot, TextPngShowsCellsBlinkOnAndTheMouseButNoTextCursor) {
  Put(0, 0, "\xDB", 0x0E);        // yellow block
  Put(1, 0, "\xDB", 0x9C);        // blinking light red block on blue: drawn in its on phase
  Put(2, 0, "A", 0x1F);
  Put(5, 5, " ", 0x1E);           // under the mouse: 1Eh ^ 77h = 69h, brown background
  Put(9, 9, " ", 0x4F);           // under the text cursor
  view.mouseShown = true;
  view.mouseCol = 5;
  view.mouseRow = 5;
  view.cursorVisible = true;
  view.cursorCol = 9;
  view.cursorRow = 9;
  pc::headless::WritePng(Path("t.png"), view);
  EXPECT_THROW(test_support::ReadIndexedPng(Path("t.png")), std::runtime_error);  // an RGB picture
  test_support::RgbImage image = test_support::ReadRgbPng(Path("t.png"));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  // Cells are 8 by 16 pixels, so (3, 7) lies inside cell 0 and (8 + 3, 7) inside cell 1.
  EXPECT_EQ(image.At(3, 7).Packed(), 0xFFFF55u);
  EXPECT_EQ(image.At(8 + 3, 7).Packed(), 0xFF5555u);
  // The 'A' of cell 2 pixel by pixel.
  const pc::Glyph8x16& a = pc::VgaGlyph8x16('A');
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Bit 7 of a glyph row is its leftmost pixel. Attribute 1Fh draws set bits white and clear
      // bits blue.
      std::uint32_t want = (a[static_cast<std::size_t>(y)] & (0x80 >> x)) ? 0xFFFFFFu : 0x0000AAu;
      EXPECT_EQ(image.At(16 + x, y).Packed(), want) << x << "," << y;
    }
  }
  EXPECT_EQ(image.At(5 * 8 + 4, 5 * 16 + 8).Packed(), 0xAA5500u);
  // All 16 rows are looked at, since a text cursor may cover just a few of them; each must show
  // the red background of 4Fh.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(image.At(9 * 8 + 4, 9 * 16 + y).Packed(), 0xAA0000u) << y;
}

TEST_F(Snapshot, PngToAMissingFolderFails) {
  EXPECT_THROW(pc::headless::WritePng(Path("no/such/dir/x.png"), view), std::runtime_error);
}

TEST(SpeakerLog, OneLineAChangeInMilliseconds) {
  // Each entry holds a time in nanoseconds, a frequency and a timer divisor. The log cuts the time
  // to whole microseconds without rounding, so 1'234'567 gives 1.234 and not 1.235. A frequency of
  // 0 is written as off, and the divisor does not appear.
  std::vector<SpeakerChange> log = {
      {0, 440, 2711},
      {1'234'567, 0, 0},
      {54'925'494, 1000, 1193},
      {3'600'000'000'000ull, 37, 32248},
  };
  EXPECT_EQ(pc::headless::SpeakerLogText(log),
            "0.000 440\n"
            "1.234 off\n"
            "54.925 1000\n"
            "3600000.000 37\n");
  EXPECT_EQ(pc::headless::SpeakerLogText({}), "");
}

// The header fields and samples of a WAV file, all zero or empty when ReadWav turns the file down.
struct Wav {
  std::uint32_t riffSize = 0, rate = 0, dataSize = 0;
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

// Reads the plain layout only: a 44-byte header with the data chunk's name at offset 36, then
// 16-bit samples. Anything else is reported as a test failure and gives an empty Wav, so the
// caller's check on the sample count stops the test.
Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string d{std::istreambuf_iterator<char>(in), {}};
  Wav w;
  // The size is tested first because the reads below use fixed offsets up to byte 43.
  if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 8, "WAVEfmt ") != 0 ||
      d.compare(36, 4, "data") != 0) {
    ADD_FAILURE() << "not a plain WAV file";
    return w;
  }
  // WAV numbers are little-endian and are put together byte by byte, whatever the machine's own
  // order. The casts to unsigned char keep bytes from 80h up from turning negative where char is
  // signed.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
  };
  const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  w.riffSize = u32(4);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.bits = u16(34);
  w.dataSize = u32(40);
  for (std::size_t at = 44; at + 1 < d.size(); at += 2) w.samples.push_back(static_cast<std::int16_t>(u16(at)));
  return w;
}

// Frequency from the rising zero crossings between two times.
double MeasuredHz(const std::vector<std::int16_t>& s, double from, double to) {
  std::size_t a = static_cast<std::size_t>(from * 44100), b = static_cast<std::size_t>(to * 44100);
  std::vector<double> rising;
  for (std::size_t i = a + 1; i < b; ++i) {
    // The crossing is placed between the two samples by a straight line. For -300 followed by 100
    // the fraction is -300 / -400 = 0.75, so it lies three quarters of the way on.
    if (s[i - 1] < 0 && s[i] >= 0) rising.push_back(static_cast<double>(i - 1) + s[i - 1] / double(s[i - 1] - s[i]));
  }
  // One crossing marks no period, so silence or a very short stretch measures 0.
  if (rising.size() < 2) return 0;
  // A number of crossings encloses one period fewer, hence the size less 1.
  return 44100.0 * static_cast<double>(rising.size() - 1) / (rising.back() - rising.front());
}

TEST(SpeakerWav, HeaderAndTheTonesPlayed) {
  fs::path path = fs::temp_directory_path() / ("snapshot_test_" + std::to_string(::getpid()) + ".wav");
  // 440 Hz from 0.1 s, 1000 Hz from 0.6 s (no break), off at 1.1 s, an
  // ultrasonic tone from 1.2 s; the file ends at 1.5 s.
  std::vector<SpeakerChange> log = {
      {100 * NanosPerMilli, 440, pc::PitHz / 440},
      {600 * NanosPerMilli, 1000, pc::PitHz / 1000},
      {1100 * NanosPerMilli, 0, 0},
      {1200 * NanosPerMilli, 30000, pc::PitHz / 30000},
  };
  pc::headless::WriteWav(path.string(), log, 1500 * NanosPerMilli);
  Wav w = ReadWav(path.string());
  // The file goes before the checks, so a failed ASSERT leaves nothing behind.
  fs::remove(path);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.bits, 16);
  // 1.5 s at 44100 samples a second; the end time passed to WriteWav sets the length, not the last
  // change.
  ASSERT_EQ(w.samples.size(), 66150u);
  EXPECT_EQ(w.dataSize, 66150u * 2);
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
  EXPECT_EQ(w.riffSize, 36 + w.dataSize);

  // The timer divides its clock by a whole number, so the pitch to expect comes from the
  // rounded-down divisor and not from the frequency asked for.
  const double tone1 = double(pc::PitHz) / (pc::PitHz / 440);    // 440.1 Hz, as the timer plays it
  const double tone2 = double(pc::PitHz) / (pc::PitHz / 1000);
  // The windows stay 20 ms inside each tone, so the change from one to the next cannot disturb the
  // measurement.
  EXPECT_NEAR(MeasuredHz(w.samples, 0.12, 0.58), tone1, 0.5);
  EXPECT_NEAR(MeasuredHz(w.samples, 0.62, 1.08), tone2, 0.5);
  const auto peak = [&](double from, double to) {
    int m = 0;
    for (std::size_t i = static_cast<std::size_t>(from * 44100); i < static_cast<std::size_t>(to * 44100); ++i)
      m = std::max(m, std::abs(int{w.samples[i]}));
    return m;
  };
  EXPECT_EQ(peak(0, 0.099), 0);
  EXPECT_GT(peak(0.1, 0.6), 4000);      // moderate, not clipped
  EXPECT_LT(peak(0.1, 0.6), 16000);
  // Half the sample rate is 22050 Hz, so the 30000 Hz tone must come out as silence and not as a
  // false lower tone.
  EXPECT_EQ(peak(1.101, 1.5), 0);       // off, then beyond what 44.1 kHz carries
}

TEST(SpeakerWav, FailsOnAnUnwritablePath) {
  EXPECT_THROW(pc::headless::WriteWav("/nonexistent-dir/x.wav", {}, NanosPerMilli), std::runtime_error);
}

// WriteSnapshot through a run on the headless host, by extension.
TEST(WriteSnapshot, PicksTheKindByExtension) {
  fs::path dir = fs::temp_directory_path() / ("snapshot_test_run_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  pc::headless::HeadlessHost host;
  std::string unknownError;
  pc::RunBody(
      host,
      [&] {
        pc::TheMachine().TextPage()[0] = 0x01;
        pc::TheMachine().VideoChanged();
        ::Sound(440);
        ::Delay(250);
        ::NoSound();
        ::Delay(250);
        // The snapshots are taken inside the body, after 500 ms of sound and silence. The capital
        // letters of the last name show that the case of an extension does not matter.
        for (const char* name : {"s.txt", "s.bin", "s.png", "s.log", "S.WAV"}) {
          pc::headless::WriteSnapshot((dir / name).string(), host);
        }
        // The error is caught within the body, so the run ends normally and the message can be
        // checked afterwards.
        try {
          pc::headless::WriteSnapshot((dir / "s.gif").string(), host);
        } catch (const std::runtime_error& e) {
          unknownError = e.what();
        }
      },
      pc::MachineConfig{});
  const auto slurp = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  std::string text = slurp("s.txt");
  EXPECT_EQ(text.substr(0, 4), "☺ ");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_EQ(slurp("s.bin").size(), 4000u);
  EXPECT_EQ(test_support::ReadRgbPng((dir / "s.png").string()).height, 400);
  EXPECT_EQ(slurp("s.log"), "0.000 440\n250.000 off\n");
  // The two delays make half a second: 22050 samples of 2 bytes after the 44-byte header.
  EXPECT_EQ(slurp("S.WAV").size(), 44u + 2 * 22050);
  EXPECT_NE(unknownError.find("s.gif"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "s.gif"));
  fs::remove_all(dir);
}

}  // namespace
