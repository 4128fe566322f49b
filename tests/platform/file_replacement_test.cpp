// Rewrite never loses the old file: it stays until Close has put the new one
// whole on disk, through full disks, failing writes, runs stopped from
// outside and kills; made without a name, or under a hidden one where the
// file system cannot.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/runtime.h"
#include "tests/platform/runtime_test_support.h"
#include "tests/support/files.h"
#include "tests/support/file_size_limit.h"

namespace fs = std::filesystem;
using pc::StopRun;
using test_support::ReadText;
using test_support::WriteText;
using runtime_test::RunQuiet;

namespace {

const std::string OldPicture(4000, 'A');
const std::string NewPicture(4000, 'B');


// The names in the current directory besides `keep`.
std::vector<std::string> Others(const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    if (e.path().filename() != keep) names.push_back(e.path().filename());
  }
  return names;
}

// A picture saved as the programs save one: Rewrite, 4000 bytes, Close.
void Save(const std::string& name, const std::string& bytes) {
  ByteFile f;
  Assign(f, name);
  Rewrite(f);
  for (char c : bytes) Write(f, static_cast<Byte>(c));
  Close(f);
}

class Replacing : public runtime_test::ScratchDir, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    pc::dos::UseUnnamedFiles(GetParam());
  }
  void TearDown() override {
    pc::dos::UseUnnamedFiles(true);
    ScratchDir::TearDown();
  }
  // Where a file without a name cannot be made, a hidden one stands in.
  static bool Hidden(const std::string& name) { return name.rfind(".pic.gyf.~", 0) == 0; }
};

TEST_P(Replacing, TheNewFileTakesTheNameAtCloseWithTheOldPermissions) {
  WriteText("pic.gyf", OldPicture);
  fs::permissions("pic.gyf", fs::perms(0640));
  std::string duringOld, duringNew;
  bool newSeen = true;
  RunQuiet([&] {
    ByteFile f, g;
    Assign(f, "pic.gyf");
    Rewrite(f);
    Assign(g, "fresh.gyf");
    Rewrite(g);
    for (char c : NewPicture) {
      Write(f, static_cast<Byte>(c));
      Write(g, static_cast<Byte>(c));
    }
    duringOld = ReadText("pic.gyf");
    newSeen = fs::exists("fresh.gyf");
    Close(f);
    Close(g);
  });
  EXPECT_EQ(duringOld, OldPicture);
  EXPECT_FALSE(newSeen);
  EXPECT_EQ(ReadText("pic.gyf"), NewPicture);
  EXPECT_EQ(ReadText("fresh.gyf"), NewPicture);
  EXPECT_EQ(fs::status("pic.gyf").permissions(), fs::perms(0640));
  EXPECT_EQ(Others("pic.gyf"), std::vector<std::string>{"fresh.gyf"});
}

// A program that ends by itself closes what it left open, as DOS does; a run
// stopped from outside (a signal, the window closed, the script spent) is a
// plug pulled: the old file stays.
TEST_P(Replacing, HowTheRunEndsDecidesAFileLeftOpen) {
  struct Case {
    const char* name;
    StopRun::Why why;
    bool replaced;
  };
  const Case cases[] = {
      {"Halt", StopRun::Why::Halt, true},
      {"run-time error", StopRun::Why::RuntimeError, true},
      {"signal", StopRun::Why::Signal, false},
      {"window closed", StopRun::Why::HostClosed, false},
      {"script spent", StopRun::Why::InputSpent, false},
  };
  for (const Case& c : cases) {
    WriteText("pic.gyf", OldPicture);
    RunQuiet([&] {
      ByteFile f;
      Assign(f, "pic.gyf");
      Rewrite(f);
      for (char ch : NewPicture) Write(f, static_cast<Byte>(ch));
      throw StopRun{c.why, 0, {}};
    });
    EXPECT_EQ(ReadText("pic.gyf"), c.replaced ? NewPicture : OldPicture) << c.name;
    EXPECT_TRUE(Others("pic.gyf").empty()) << c.name;
  }
}

// A write that fails midway (here at a file size limit, as a full disk
// fails it) keeps the old picture and leaves no new file.
TEST_P(Replacing, AFailingWriteKeepsTheOldFileAndLeavesNoNewOne) {
  WriteText("pic.gyf", OldPicture);
  int over = 0, fresh = 0;
  Word closed = 0;
  {
    test_support::FileSizeLimit full(2048);
    over = RunQuiet([] { Save("pic.gyf", NewPicture); }).exitCode;
    fresh = RunQuiet([] { Save("new.gyf", NewPicture); }).exitCode;
    // A program that lets the failed write of a whole buffer go by, with
    // nothing left to write, still hears at Close that the file was not saved.
    RunQuiet([&] {
      SetIOCheck(false);
      ByteFile f;
      Assign(f, "pic.gyf");
      Rewrite(f);
      for (int i = 0; i < 4096; ++i) Write(f, 'B');
      IOResult();
      Close(f);
      closed = IOResult();
    });
  }
  EXPECT_EQ(over, 101);
  EXPECT_EQ(fresh, 101);
  EXPECT_EQ(closed, 101);
  EXPECT_EQ(ReadText("pic.gyf"), OldPicture);
  EXPECT_TRUE(Others("pic.gyf").empty());
}

// A small file system of its own, filled up: needs a mount namespace (root,
// or user namespaces), else the test says so and is skipped.
TEST_P(Replacing, AFullFileSystemKeepsTheOldFileAndLeavesNoNewOne) {
  fs::create_directory("small");
  pid_t child = fork();
  if (child == 0) {
    bool own = unshare(CLONE_NEWNS) == 0;
    if (!own) {
      uid_t uid = getuid();
      gid_t gid = getgid();
      own = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
      if (own) {
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
      }
    }
    if (!own || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "small", "tmpfs", 0, "size=16k") != 0 || chdir("small") != 0) {
      _exit(77);
    }
    WriteText("pic.gyf", OldPicture);
    int filler = open("filler", O_WRONLY | O_CREAT, 0644);
    char block[4096] = {};
    while (write(filler, block, sizeof block) > 0) {
    }
    close(filler);
    int over = RunQuiet([] { Save("pic.gyf", NewPicture); }).exitCode;
    int fresh = RunQuiet([] { Save("new.gyf", NewPicture); }).exitCode;
    bool kept = ReadText("pic.gyf") == OldPicture;
    std::vector<std::string> left = Others("pic.gyf");
    std::fprintf(stderr, "save over: %d, new name: %d, old kept: %d, other files: %zu\n", over, fresh, kept,
                 left.size());
    _exit(over == 101 && fresh == 101 && kept && left == std::vector<std::string>{"filler"} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small tmpfs can be mounted here (root or user namespaces needed)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A program that saves over and over, killed at random moments: the name
// always holds a whole picture, old or new, and all that a kill may leave
// beside it is a hidden file.
TEST_P(Replacing, AKilledSaveNeverLeavesATornOrEmptyPicture) {
  WriteText("pic.gyf", OldPicture);
  std::mt19937 random(20240601);
  for (int kill = 0; kill < 60; ++kill) {
    pid_t child = fork();
    if (child == 0) {
      RunQuiet([] {
        for (int n = 0;; ++n) Save("pic.gyf", n % 2 == 0 ? NewPicture : OldPicture);
      });
      _exit(0);
    }
    usleep(static_cast<useconds_t>(500 + random() % 4000));
    ::kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    std::string now = ReadText("pic.gyf");
    ASSERT_TRUE(now == OldPicture || now == NewPicture) << "kill " << kill << ": " << now.size() << " bytes";
    for (const std::string& other : Others("pic.gyf")) {
      ASSERT_TRUE(Hidden(other)) << "kill " << kill << " left " << other;
      // Made without a name, a file is only ever seen whole, in the moment
      // before it takes the name.
      if (GetParam()) {
        ASSERT_EQ(ReadText(other).size(), 4000u) << other;
      } else {
        fs::remove(other);
      }
    }
  }
  // The next save clears what the last kill left.
  RunQuiet([] { Save("pic.gyf", NewPicture); });
  EXPECT_TRUE(Others("pic.gyf").empty());
}

INSTANTIATE_TEST_SUITE_P(Files, Replacing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Hidden"; });

}  // namespace
