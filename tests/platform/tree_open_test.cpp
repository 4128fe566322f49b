// Names stay inside the current directory tree, links included, with the
// kernel's walk and with ours; and only files that can be read to their end
// are opened.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/runtime.h"
#include "platform/tree_open.h"
#include "tests/platform/runtime_test_support.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using test_support::ReadText;
using test_support::WriteText;
using runtime_test::RunQuiet;

namespace {


// What a program gets for a name: the file's first bytes (up to 8), or the
// run-time error code.
struct Outcome {
  int code = 0;
  std::string read;
};

Outcome ReadName(const std::string& name) {
  Outcome out;
  pc::RunResult r = RunQuiet([&] {
    ByteFile f;
    Assign(f, name);
    Reset(f);
    SetIOCheck(false);
    Byte b = 0;
    for (int i = 0; i < 8; ++i) {
      Read(f, b);
      if (IOResult() != 0) break;
      out.read += static_cast<char>(b);
    }
    Close(f);
  });
  out.code = r.exitCode;
  return out;
}

int WriteName(const std::string& name, const std::string& text) {
  return RunQuiet([&] {
           ByteFile f;
           Assign(f, name);
           Rewrite(f);
           for (char c : text) Write(f, static_cast<Byte>(c));
           Close(f);
         }).exitCode;
}

// The current directory is tree/; beside it, outside/ holds what no name may reach.
class Links : public runtime_test::ScratchDir, public ::testing::WithParamInterface<pc::dos::Resolver> {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    fs::create_directories("tree/sub");
    fs::create_directories("outside");
    WriteText("outside/victim.gyf", "victim");
    WriteText("tree/top.gyf", "top");
    WriteText("tree/sub/real.gyf", "real");
    fs::create_symlink("sub/real.gyf", "tree/in.gyf");
    fs::create_symlink("sub", "tree/lsub");
    fs::create_symlink("../top.gyf", "tree/sub/up.gyf");
    fs::create_symlink("lsub/real.gyf", "tree/chain.gyf");
    fs::create_symlink("sub/new.gyf", "tree/newin.gyf");
    fs::create_symlink("../outside/victim.gyf", "tree/out.gyf");
    fs::create_symlink("../outside", "tree/lout");
    fs::create_symlink("../../outside", "tree/sub/esc");
    fs::create_symlink("../outside/made.gyf", "tree/dangling.gyf");
    fs::create_symlink(fs::absolute("tree/top.gyf"), "tree/abs.gyf");
    fs::create_symlink("loop.gyf", "tree/loop.gyf");
    fs::current_path("tree");
    pc::dos::UseResolver(GetParam());
  }
  void TearDown() override {
    pc::dos::UseResolver(pc::dos::Resolver::Kernel);
    fs::current_path(dir());
    ScratchDir::TearDown();
  }
  static std::set<std::string> Outside() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path("..") / "outside")) names.insert(e.path().filename());
    return names;
  }
};

TEST_P(Links, InsideTheTreeTheyWorkAndOutOfItTheyAreRefused) {
  struct Case {
    const char* name;
    int readCode;
    const char* read;
    int writeCode;
  };
  const Case cases[] = {
      {"in.gyf", 0, "real", 0},              // a link to a file inside
      {"LSUB\\real.gyf", 0, "real", 0},      // a linked folder inside
      {"sub\\up.gyf", 0, "top", 0},          // a link up by "..", still inside
      {"chain.gyf", 0, "real", 0},           // a link to a link
      {"lsub\\..\\top.gyf", 0, "top", 0},    // DOS's own ".." is the name's, not the link's
      {"out.gyf", 5, "", 5},                 // a file outside
      {"lout\\victim.gyf", 5, "", 5},        // a folder outside
      {"sub\\esc\\victim.gyf", 5, "", 5},    // out by ".." from a folder below
      {"dangling.gyf", 5, "", 5},            // to a name not yet made outside
      {"abs.gyf", 5, "", 5},                 // absolute, even where it points inside
      {"loop.gyf", 3, "", 3},
  };
  const std::set<std::string> before = Outside();
  for (const Case& c : cases) {
    WriteText("top.gyf", "top");
    WriteText("sub/real.gyf", "real");
    Outcome r = ReadName(c.name);
    EXPECT_EQ(r.code, c.readCode) << "reading " << c.name;
    EXPECT_EQ(r.read, c.read) << "reading " << c.name;
    EXPECT_EQ(WriteName(c.name, "new!"), c.writeCode) << "writing " << c.name;
    if (c.writeCode == 0) {
      EXPECT_EQ(ReadName(c.name).read, "new!") << c.name;
    }
  }
  EXPECT_EQ(ReadText("../outside/victim.gyf"), "victim");
  EXPECT_EQ(Outside(), before);
  // Replacing through a link replaces the file it leads to: the link stays.
  EXPECT_TRUE(fs::is_symlink("in.gyf"));
  EXPECT_TRUE(fs::is_symlink("sub/up.gyf"));
}

TEST_P(Links, ANewFileThroughALinkInsideIsMadeWhereItLeads) {
  EXPECT_EQ(WriteName("newin.gyf", "made"), 0);
  EXPECT_TRUE(fs::is_symlink("newin.gyf"));
  EXPECT_EQ(ReadText("sub/new.gyf"), "made");
}

INSTANTIATE_TEST_SUITE_P(Resolvers, Links, ::testing::Values(pc::dos::Resolver::Kernel, pc::dos::Resolver::Walk),
                         [](const auto& info) { return info.param == pc::dos::Resolver::Kernel ? "Kernel" : "Walk"; });

class FileKinds : public runtime_test::ScratchDir {};

// A FIFO or a socket would block a program for ever, or never reach an end:
// both are refused at once, for reading and for writing.
TEST_F(FileKinds, FifosAndSocketsAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo("fifo.gyf", 0644), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "sock.gyf");
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"fifo.gyf", "sock.gyf"}) {
    EXPECT_EQ(ReadName(name).code, 5) << name;
    EXPECT_EQ(WriteName(name, "x"), 5) << name;
  }
  close(s);
  EXPECT_TRUE(fs::is_fifo("fifo.gyf"));
}

// Character devices are read and written as today: /dev/zero reads zeros.
TEST_F(FileKinds, CharacterDevicesStillWork) {
  fs::current_path("/dev");
  Outcome r = ReadName("ZERO");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.read, std::string(8, '\0'));
  EXPECT_EQ(WriteName("null", "gone"), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
