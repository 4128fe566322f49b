// The file commands: name cleaning, the files F2, F3 and F9 write and read,
// the error box for refused names, and file errors that leave the picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/runtime.h"
#include "tests/editor/editor_harness.h"
#include "tests/picture/fixture.h"
#include "tests/support/file_size_limit.h"

using editor_harness::MoveMouse;
using editor_harness::RunEditor;
using editor_harness::SetButtons;
using editor_harness::Started;
using harness::AttrAt;
using harness::Bytes;
using harness::ReadBytes;
using harness::RowText;
using harness::ScratchDir;
using harness::Script;
using harness::WriteBytes;

namespace {

namespace fs = std::filesystem;

// Sorted, because a directory iterator promises no order. Folders and names that begin with a dot
// are listed too, so a stray file of either kind shows up in a comparison.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A picture with text in two colours, typed through the editor.
void TypeSomething(Script& s) {
  // Fills columns 1 to 5 of row 1 in the starting colours. After the colour change " world" takes
  // columns 6 to 11, so Down leaves the cursor at column 12 of row 2, where later tests look for
  // their "!".
  s.Text("Hello");
  s.Keys("F7 E");
  s.Text(" world");
  s.Keys("Down");
}

// The picture file of what TypeSomething leaves.
Bytes SomethingFile() {
  PictureBuffer p;
  // Untouched cells are spaces with attribute 16, not zeros, and the coordinates start at 1.
  for (int x = 1; x <= 80; ++x) {
    for (int y = 1; y <= 25; ++y) p(x, y) = Cell{32, 16};
  }
  std::string a = "Hello", b = " world";
  // Attribute 31 is white on blue and 30 is yellow on blue. The two words differ in colour so that
  // a file with lost or shifted attributes does not compare equal.
  for (std::size_t i = 0; i < a.size(); ++i) p(static_cast<int>(i) + 1, 1) = Cell{static_cast<Byte>(a[i]), 31};
  for (std::size_t i = 0; i < b.size(); ++i) p(static_cast<int>(i) + 6, 1) = Cell{static_cast<Byte>(b[i]), 30};
  return fixture::FileOf(p);
}

TEST(CleanFileName, RemovesEveryRefusedCharacterAndKeepsTheRestInOrder) {
  EXPECT_EQ(BadNameChars.size(), 14u);
  // The slash is not in the set, which is why "a/b" passes through the table below unchanged.
  EXPECT_EQ(BadNameChars, ". +=|\\,?\"*;:`~");
  struct Case {
    std::string typed, cleaned;
  };
  const Case cases[] = {
      {"my pic.1", "mypic1"}, {"a.b.c.d", "abcd"},     {"ab*cd*ef", "abcdef"}, {"x.y.z", "xyz"},
      {"", ""},               {"........", ""},       {"  ", ""},             {"c:\\dos\\x", "cdosx"},
      {"a+b=c|d", "abcd"},    {",?\"*;:`~", ""},       {"a/b", "a/b"},         {"Mixed_1-2", "Mixed_1-2"},
  };
  for (const Case& c : cases) {
    // CleanFileName edits its argument in place. Working on a copy keeps the typed name for the
    // failure message.
    std::string name = c.typed;
    CleanFileName(name);
    EXPECT_EQ(name, c.cleaned) << c.typed;
  }
}

// Cleaning leaves slashes in, so this second check has to refuse them. It also refuses the empty
// name, which is what "........" is cleaned to.
TEST(CleanFileName, SaveNamesMustNotLeaveTheCurrentDirectory) {
  EXPECT_TRUE(IsSaveName("mypic1"));
  EXPECT_TRUE(IsSaveName("x"));
  EXPECT_FALSE(IsSaveName(""));
  EXPECT_FALSE(IsSaveName("a/b"));
  EXPECT_FALSE(IsSaveName("/etc"));
}

TEST(SavePicture, TheFirstEightCharactersCleanedNameTheFile) {
  struct Case {
    std::string typed, file;
  };
  // "abcdefghijk" loses its last three characters to the limit of eight, while "ab*cd*ef" fits it
  // and loses only its two stars. The case of the letters is kept.
  const Case cases[] = {
      {"my pic.1", "mypic1.gyf"}, {"a.b.c.d", "abcd.gyf"},     {"abcdefghijk", "abcdefgh.gyf"},
      {"ab*cd*ef", "abcdef.gyf"}, {"x.y.z", "xyz.gyf"},        {"Pic", "Pic.gyf"},
  };
  for (const Case& c : cases) {
    // A new folder for each case makes the file just saved the only one in it. It is the current
    // directory as well, so plain names reach it.
    ScratchDir dir;
    Script s = Started();
    TypeSomething(s);
    s.Keys("F2");
    s.Text(c.typed + "\r");
    // Typed after the save, to show that the cursor and the colours came through the prompt.
    s.Wait(50).Text("!");
    RunEditor(s);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.file}) << c.typed;
    EXPECT_EQ(ReadBytes(c.file), SomethingFile()) << c.typed;
    // Typing goes on where it was, in the colours it had.
    EXPECT_EQ(Picture(12, 2).Ch, '!') << c.typed;
    EXPECT_EQ(Picture(12, 2).Attr, 30) << c.typed;
  }
}

TEST(SavePicture, ShowsThePromptAndReplacesAnExistingFileWithoutAsking) {
  ScratchDir dir;
  // Content of another length and value, so a save that only wrote over part of the file would be
  // noticed.
  WriteBytes("old.gyf", Bytes(10, 'x'));
  Script s = Started();
  TypeSomething(s);
  s.Keys("F2");
  std::string title, input;
  int inputAttr = 0;
  // The lambda runs in the middle of the script, while the prompt is still open. The strings it
  // fills are held by reference and must live until RunEditor returns.
  s.Wait(50).Text("old").Wait(50).Call([&] {
    title = RowText(10, 8, 72);
    input = RowText(11, 11, 13);
    inputAttr = AttrAt(11, 11);
  });
  s.Text("\r").Wait(50);
  RunEditor(s);
  EXPECT_NE(title.find(" Save : enter name of file "), std::string::npos) << title;
  EXPECT_EQ(input, "old");
  EXPECT_EQ(inputAttr, 0x30);
  EXPECT_EQ(ReadBytes("old.gyf"), SomethingFile());
}

TEST(SavePicture, ThePaintedBottomRightCellIsSaved) {
  ScratchDir dir;
  Script s = Started();
  MoveMouse(s, 80, 25);
  SetButtons(s, 1);
  SetButtons(s, 0);
  MoveMouse(s, 40, 12);
  s.Keys("F2");
  s.Text("corner\r").Wait(50);
  RunEditor(s);
  Bytes file = ReadBytes("corner.gyf");
  // A picture file is 80 * 25 cells of two bytes. The last cell starts at (24 * 80 + 79) * 2 =
  // 3998, character first and attribute after it.
  ASSERT_EQ(file.size(), 4000u);
  EXPECT_EQ(file[3998], 178);
  EXPECT_EQ(file[3999], 31);
}

TEST(SaveAsText, ExportsTheCharactersUnderACleanedName) {
  ScratchDir dir;
  Script s = Started();
  TypeSomething(s);
  s.Keys("F9");
  std::string title;
  s.Wait(50).Call([&] { title = RowText(10, 8, 72); });
  s.Text("my notes.x\r").Wait(50);
  RunEditor(s);
  EXPECT_NE(title.find("\xF9 Save as text \xF9 "), std::string::npos) << title;
  // The cut to eight comes before the cleaning: "my notes.x" becomes "my notes" and then
  // "mynotes". Cleaning first would have left "mynotesx", which is eight characters already.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"mynotes.txt"});
  Bytes expected;
  std::string first = "Hello world";
  // Rows are written at their full width with no trimming, so the export is 25 rows of 80
  // characters plus CR and LF, 2050 bytes, without any attributes.
  first.resize(80, ' ');
  expected.insert(expected.end(), first.begin(), first.end());
  expected.push_back(13);
  expected.push_back(10);
  for (int row = 2; row <= 25; ++row) {
    expected.insert(expected.end(), 80, ' ');
    expected.push_back(13);
    expected.push_back(10);
  }
  EXPECT_EQ(ReadBytes("mynotes.txt"), expected);
}

// Saving and exporting leave every other file of the folder as it was, the
// hidden ones whose names look like a save's own too.
TEST(SavePicture, SavesLeaveTheFoldersOtherFilesAlone) {
  ScratchDir dir;
  const std::vector<std::string> others = {".notes.txt.~backup", ".thesis.tex.~draft1", ".pic.gyf.~a1b2c3",
                                           ".pic.txt.~zzzzzz"};
  // Each file holds its own name as content, so a file that was swapped or overwritten is seen as
  // well as one that is gone.
  for (const std::string& name : others) WriteBytes(name, Bytes(name.begin(), name.end()));
  Script s = Started();
  TypeSomething(s);
  s.Keys("F2").Text("pic\r").Wait(50);
  s.Keys("F9").Text("pic\r").Wait(50);
  RunEditor(s);
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"pic.gyf", "pic.txt"});
  // FilesIn returns sorted names, so the expected list has to be put in the same order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir.path()), expected);
  for (const std::string& name : others) EXPECT_EQ(ReadBytes(name), Bytes(name.begin(), name.end())) << name;
}

TEST(OpenPicture, LoadsTheNamedFileAsTypedAndRepaints) {
  ScratchDir dir;
  // Two files with different content and names that differ only in the ending: which picture
  // appears tells whether an ending was added to the typed name. The name in capitals must still
  // find the first file.
  WriteBytes("colours.gyf", fixture::Colours());
  WriteBytes("colours", SomethingFile());
  struct Case {
    std::string typed;
    Bytes shown;
  };
  const Case cases[] = {{"colours.gyf", fixture::Colours()}, {"colours", SomethingFile()}, {"COLOURS.GYF", fixture::Colours()}};
  for (const Case& c : cases) {
    Script s = Started();
    // Moves the cursor to column 3 and changes the colour. Both must survive the open, while the
    // two letters themselves must be replaced by the loaded picture.
    s.Text("ab");
    s.Keys("F7 A");
    s.Keys("F3");
    std::string title;
    s.Wait(50).Call([&] { title = RowText(10, 8, 72); });
    s.Text(c.typed + "\r").Wait(50);
    s.Text("!");
    auto run = RunEditor(s);
    EXPECT_NE(title.find(" Open "), std::string::npos) << title;
    EXPECT_EQ(run.bells, 0u) << c.typed;
    Bytes expected = c.shown;
    expected[4] = '!';  // typed afterwards at (3, 1), light green on blue
    expected[5] = 26;
    // The screen is compared whole, so apart from the "!" each cell has to come from the file.
    EXPECT_EQ(harness::ScreenBytes(), expected) << c.typed;
    EXPECT_EQ(Picture(3, 1).Ch, '!');
    // The picture in memory must hold the loaded cells too, not just the screen.
    EXPECT_EQ(Picture(80, 25).Ch, c.shown[3998]);
  }
}

// A key, the name typed at its prompt and the text the error box must show before padding.
struct RefusedName {
  const char* key;
  std::string typed;
  std::string message;
};

TEST(NameErrors, AnEmptyOrRefusedNameShowsTheErrorBoxAndWritesNothing) {
  const std::string saveMessage = "           Error in name of file !  Shit ! ";
  const std::string textMessage = "               Error in name of file !   ";
  EXPECT_EQ(NameErrorMessage, saveMessage);
  EXPECT_EQ(TextNameErrorMessage, textMessage);
  // The names fail in two ways: "... . .." and "::" are empty once cleaned, while "a/b" and
  // "../evil" keep a slash. Opening is listed only with an empty name, since a path is allowed
  // there.
  const RefusedName cases[] = {
      {"F2", "", saveMessage},        {"F2", "... . ..", saveMessage}, {"F2", "a/b", saveMessage},
      {"F2", "../evil", saveMessage}, {"F9", "", textMessage},         {"F9", "x/y", textMessage},
      {"F9", "::", textMessage},      {"F3", "", saveMessage},
  };
  for (const RefusedName& c : cases) {
    ScratchDir dir;
    fs::create_directory("sub");
    Script s = Started();
    TypeSomething(s);
    harness::Bytes before, after;
    s.Wait(20).Call([&] { before = harness::ScreenBytes(); });
    s.Keys(c.key);
    s.Text(c.typed + "\r");
    std::string title, message;
    int attr = 0;
    // Read while the box is open. Columns 13 to 65 are its inner width, 53 characters.
    s.Wait(100).Call([&] {
      title = RowText(11, 10, 68);
      message = RowText(12, 13, 65);
      attr = AttrAt(13, 12);
    });
    s.Keys("Space");
    // Taken after the box has closed, and compared with the earlier copy to show that what lay
    // under it was put back.
    s.Wait(1000).Call([&] { after = harness::ScreenBytes(); });
    s.Text("!");
    auto run = RunEditor(s);
    std::string label = std::string(c.key) + " '" + c.typed + "'";
    EXPECT_NE(title.find(" ERROR "), std::string::npos) << label;
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << label;
    EXPECT_EQ(message.substr(c.message.size()), std::string(53 - c.message.size(), ' ')) << label;
    EXPECT_EQ(attr, 0x4E) << label;
    // Must stop the test when it fails, because the lines below index into the list.
    ASSERT_GE(run.speaker.size(), 4u) << label;
    EXPECT_EQ(run.speaker[0].hz, 200u) << label;
    EXPECT_EQ(run.speaker[2].hz, 150u) << label;
    EXPECT_EQ(after, before) << label;
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"sub"}) << label;
    // "../evil" would land beside the scratch folder, where FilesIn does not look.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil.gyf"));
    EXPECT_EQ(Picture(12, 2).Ch, '!') << label;
    EXPECT_EQ(Picture(12, 2).Attr, 30) << label;
  }
}

// One failing operation: what to set up, which key and name to use, and the error expected.
struct FileError {
  const char* name;
  const char* key;
  std::string typed;
  // Run after the scratch folder exists, so the files it makes land there.
  std::function<void()> prepare;
  // The runtime's error number. RuntimeErrorMessage turns it into the text that the box is
  // compared with.
  Word code;
  std::uint64_t diskBytes = 0;  // a disk full beyond this many bytes of a file; 0 none
};

// A failing file operation no longer ends the editor: the box shows the
// runtime's message, and picture, screen, cursor and colours stay.
TEST(FileErrors, TheErrorBoxShowsTheRuntimeMessageAndThePictureStays) {
  auto readOnly = [] {
    WriteBytes("ro.gyf", fixture::Colours());
    harness::MakeReadOnly("ro.gyf");
  };
  // The sizes are chosen around the formats: 3999 bytes is one short of a picture, and the limits
  // of 2048 and 1024 bytes lie below the 4000 bytes of a picture and the 2050 of a text export, so
  // those writes fail partway.
  const FileError cases[] = {
      {"open a missing file", "F3", "none.gyf", [] {}, 2},
      {"open on a missing path", "F3", "no/pic.gyf", [] {}, 3},
      {"open a read-only file", "F3", "ro.gyf", readOnly, 5},
      {"open a short file", "F3", "short.gyf", [] { WriteBytes("short.gyf", Bytes(3999, 0x41)); }, 100},
      {"open an empty file", "F3", "empty.gyf", [] { WriteBytes("empty.gyf", {}); }, 100},
      {"open a directory", "F3", "sub", [] { fs::create_directory("sub"); }, 5},
      {"save over a read-only file", "F2", "ro", readOnly, 5},
      {"save over a directory", "F2", "pic", [] { fs::create_directory("pic.gyf"); }, 5},
      {"save on a full disk", "F2", "full", [] {}, 101, 2048},
      {"export on a full disk", "F9", "full", [] {}, 101, 1024},
      {"export over a read-only file", "F9", "ro", [] {
         WriteBytes("ro.txt", Bytes(5, 1));
         harness::MakeReadOnly("ro.txt");
       }, 5},
  };
  for (const FileError& c : cases) {
    ScratchDir dir;
    c.prepare();
    Script s = Started();
    TypeSomething(s);
    harness::Bytes before, after;
    s.Wait(20).Call([&] { before = harness::ScreenBytes(); });
    s.Keys(c.key);
    s.Text(c.typed + "\r");
    std::string message;
    s.Wait(100).Call([&] { message = RowText(12, 13, 65); });
    s.Keys("Space");
    s.Wait(1000).Call([&] { after = harness::ScreenBytes(); });
    s.Text("!");
    // The limit holds only while the editor runs. It is set after prepare has made its files and
    // lifted before the checks, so it does not affect the test's own files.
    std::optional<test_support::FileSizeLimit> full;
    if (c.diskBytes != 0) full.emplace(c.diskBytes);
    auto run = RunEditor(s);
    full.reset();
    if (c.diskBytes != 0) {
      EXPECT_TRUE(fs::is_empty(".")) << c.name << ": no file left of the failed write";
    }
    std::string expected = RuntimeErrorMessage(c.code);
    // The message is centred in 53 columns, with the odd space behind it: 20 characters get 16
    // spaces before and 17 after.
    std::size_t lead = (53 - expected.size()) / 2;
    // The run ended because the script ran out, not because the error stopped the program.
    EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent) << c.name;
    EXPECT_EQ(message, std::string(lead, ' ') + expected + std::string(53 - lead - expected.size(), ' '))
        << c.name;
    ASSERT_GE(run.speaker.size(), 4u) << c.name;
    EXPECT_EQ(run.speaker[0].hz, 200u) << c.name;
    EXPECT_EQ(after, before) << c.name;
    Bytes picture = SomethingFile();
    // The "!" is at column 12 of row 2, so its cell starts at (80 + 11) * 2 = 182.
    picture[182] = '!';
    picture[183] = 30;
    EXPECT_EQ(fixture::FileOf(Picture), picture) << c.name;
    // One column past the "!", so typing went on from where the cursor stood before the error.
    EXPECT_EQ(harness::CursorCol(), 13) << c.name;
    EXPECT_EQ(harness::CursorRow(), 2) << c.name;
    EXPECT_EQ(TextAttr, 30) << c.name;
    EXPECT_TRUE(IOCheck()) << c.name;
  }
}

TEST(FileErrors, AfterAFailedOpenTheNextOpenWorks) {
  ScratchDir dir;
  WriteBytes("short.gyf", Bytes(3999, 0x41));
  WriteBytes("good.gyf", fixture::Colours());
  Script s = Started();
  // Repeated sixteen times, so that anything a failed open left behind would add up before the
  // good one is tried.
  for (int i = 0; i < 16; ++i) {
    s.Keys("F3");
    s.Text("short.gyf\r");
    // Closes the error box. Without it the next F3 would go to the box and not to the main loop.
    s.Keys("Space");
    s.Wait(1000);
  }
  s.Keys("F3");
  s.Text("good.gyf\r").Wait(50);
  RunEditor(s);
  EXPECT_EQ(fixture::FileOf(Picture), fixture::Colours());
  EXPECT_EQ(harness::ScreenBytes(), fixture::Colours());
}

}  // namespace
