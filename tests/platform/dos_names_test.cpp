/*
 * Checks how ResolveDosName turns a DOS path into a host path, an error code and a flag telling
 * whether the target is there. The fixture tests work in a scratch directory with a small tree of
 * mixed-case names. Tables of fixed names cover what resolves, what is held at the top of the tree
 * and what is refused, and random names then test the rule that a resolved path stays relative and
 * never climbs out. The CP437 conversion is tested alone at the end, without the tree.
 */
#include "platform/dos_names.h"

#include <fstream>
#include <random>

#include "tests/platform/runtime_test_support.h"

namespace fs = std::filesystem;
using pc::dos::ResolveDosName;

namespace {

// The base SetUp runs before the tree is made, because the names here are relative and must land
// in the scratch directory. "dup" and "DUP" are separate files only where the file system tells
// case apart.
class DosNames : public runtime_test::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    fs::create_directories("Sub/Deep");
    for (const char* f : {"PIC.GYF", "plain", "Sub/Note.txt", "caf\xC3\xA9.gyf", "dup", "DUP"}) {
      std::ofstream(f) << "x";
    }
  }
};

TEST_F(DosNames, NamesFindTheirHostPath) {
  struct Case { const char* dos; const char* path; bool exists; };
  const Case cases[] = {
      {"PIC.GYF", "PIC.GYF", true},
      {"pic.gyf", "PIC.GYF", true},          // found regardless of case
      {"new.GYF", "new.GYF", false},         // a new name keeps the case typed
      {"sub\\note.TXT", "Sub/Note.txt", true},
      {"SUB/deep\\x", "Sub/Deep/x", false},  // both separators
      {"sub\\\\note.txt", "Sub/Note.txt", true},
      {"dup", "dup", true},                  // the exact name wins
      {"DUP", "DUP", true},
      {"Dup", "DUP", true},                  // else the first in byte order
      {"caf\x82.gyf", "caf\xC3\xA9.gyf", true},  // CP437 e acute
      {"CAF\x90.GYF", "caf\xC3\xA9.gyf", true},  // its capital finds it too
      {"\xE1\xB0\xFF", "\xC3\x9F\xE2\x96\x91\xC2\xA0", false},
      {"", ".", true},
      {".", ".", true},
      {"\\", ".", true},
      {"C:", ".", true},
      {"sub\\", "Sub", true},
      {"sub\\deep\\..", "Sub", true},
  };
  for (const Case& c : cases) {
    pc::dos::HostName n = ResolveDosName(c.dos);
    // A missing last part is no error: new.GYF gives error 0 with exists false, so a caller can go
    // on to create it.
    EXPECT_EQ(n.error, 0) << c.dos;
    EXPECT_EQ(n.path, c.path) << c.dos;
    EXPECT_EQ(n.exists, c.exists) << c.dos;
  }
}

// A .. at the top goes nowhere. In sub\..\..\..\x the first .. leaves Sub, the other two stay at
// the top, and x remains.
TEST_F(DosNames, NoNameLeavesTheCurrentDirectory) {
  struct Case { const char* dos; const char* path; };
  const Case cases[] = {
      {"C:\\pic.gyf", "PIC.GYF"},
      {"z:pic.gyf", "PIC.GYF"},
      {"\\sub\\note.txt", "Sub/Note.txt"},
      {"..\\pic.gyf", "PIC.GYF"},
      {"..\\..\\..\\etc\\passwd", nullptr},  // no etc here: path not found
      {"/../../x", "x"},
      {"sub\\..\\..\\..\\x", "x"},
      {"a:..\\sub\\deep\\..\\..\\..\\y", "y"},
  };
  for (const Case& c : cases) {
    pc::dos::HostName n = ResolveDosName(c.dos);
    if (c.path == nullptr) {
      EXPECT_EQ(n.error, pc::dos::PathNotFound) << c.dos;
    } else {
      EXPECT_EQ(n.error, 0) << c.dos;
      EXPECT_EQ(n.path, c.path) << c.dos;
    }
  }
}

// The place of the bad part picks the code: 2 for the last part, 3 for a directory before it. So
// sub\a|b gives 2 and a<b\c gives 3. A .. does not cancel a missing directory, hence 3 for
// nodir\..\x.
TEST_F(DosNames, MissingAndRefusedNamesGiveDosCodes) {
  struct Case { const char* dos; int error; };
  const Case cases[] = {
      {"nodir\\x", 3},        {"plain\\x", 3},      // a file is no directory
      {"nodir\\..\\x", 3},    {"sub\\nodir\\x", 3},
      {"a?b", 2},             {"*.gyf", 2},         {"ab:c", 2},  // a colon past the drive
      {"a\x01" "b", 2},       {"sub\\a|b", 2},      {"a[1]", 2},
      {"a<b\\c", 3},          {"s+b\\c", 3},        {"a=b;c\\d", 3},
      {"C:C:x", 2},
  };
  for (const Case& c : cases) {
    pc::dos::HostName n = ResolveDosName(c.dos);
    EXPECT_EQ(n.error, c.error) << c.dos;
  }
}

TEST_F(DosNames, ResolvesInsideAGivenTree) {
  // The first .. stays at the tree's top, DEEP finds Deep, and the second .. leaves it again. The
  // path is relative to Sub, so Sub is not in it.
  pc::dos::HostName n = ResolveDosName("..\\DEEP\\..\\note.txt", pc::dos::DirTree((dir() / "Sub").string()));
  EXPECT_EQ(n.error, 0);
  EXPECT_EQ(n.path, "Note.txt");
}

TEST_F(DosNames, RandomNamesStayInside) {
  const char pieces[][6] = {"..", ".", "\\", "/", "sub", "DEEP", "C:", "x", "..\\", "\\.."};
  std::mt19937 random(1234);
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    int n = static_cast<int>(random() % 9);
    for (int k = 0; k < n; ++k) name += pieces[random() % std::size(pieces)];
    pc::dos::HostName r = ResolveDosName(name);
    if (r.error != 0) continue;
    // Normalizing folds the inner .. parts, so a leading .. remains only if the path really climbs
    // out.
    fs::path p = fs::path(r.path).lexically_normal();
    ASSERT_TRUE(p.is_relative()) << name;
    ASSERT_NE(*p.begin(), "..") << name << " -> " << r.path;
  }
}

TEST(Cp437Names, HighBytesBecomeUtf8) {
  EXPECT_EQ(pc::dos::Cp437ToUtf8("Abc"), "Abc");
  EXPECT_EQ(pc::dos::Cp437ToUtf8("\x80\x9E\xDB\xF9"), "\xC3\x87\xE2\x82\xA7\xE2\x96\x88\xE2\x88\x99");
}

}  // namespace
