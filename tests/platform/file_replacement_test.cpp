// Rewrite never loses the old file: it stays until Close has put the new one
// whole on disk, through full disks, failing writes, runs stopped from
// outside and kills; made without a name, or under a hidden one where the
// file system cannot.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_names.h"
#include "platform/file_replacement.h"
#include "platform/tree_open.h"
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
  static bool Hidden(const std::string& name) { return pc::dos::IsHiddenSaveName(name, "pic.gyf"); }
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

// A picture of writer `who`'s save number `n`: a header that says so, and
// the rest of the 4000 bytes one letter of the writer's, so that a torn or
// mixed file shows.
std::string PictureOf(int who, int n) {
  std::string bytes(4000, static_cast<char>('a' + who));
  std::string head = "writer " + std::to_string(who) + " save " + std::to_string(n) + ";";
  bytes.replace(0, head.size(), head);
  return bytes;
}

// Whether `bytes` is a whole picture PictureOf made, and whose.
bool WholePicture(const std::string& bytes, int& who, int& n) {
  if (bytes.size() != 4000 || std::sscanf(bytes.c_str(), "writer %d save %d;", &who, &n) != 2) return false;
  return bytes == PictureOf(who, n);
}

// Whose whole picture the file `name` holds, in words.
std::string Whose(const std::string& name) {
  int who = 0, n = 0;
  std::string bytes = ReadText(name);
  if (!WholePicture(bytes, who, n)) return "no whole picture (" + std::to_string(bytes.size()) + " bytes)";
  return "writer " + std::to_string(who) + " save " + std::to_string(n);
}

// A save through the platform's file layer alone, as gyfconv saves (which
// leaves the writing out to the system: `toDisk` false).
bool Replace(const std::string& name, const std::string& bytes, bool toDisk = true) {
  pc::dos::DirTree tree;
  pc::dos::DirTree::Place place;
  if (!tree.Locate(name, place)) return false;
  struct stat old {};
  const bool exists = fstatat(place.dir.get(), place.name.c_str(), &old, 0) == 0;
  pc::dos::FileReplacement file;
  if (!file.Begin(std::move(place.dir), place.name, exists ? &old : nullptr)) return false;
  if (write(file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  return file.Commit(toDisk);
}

using pc::dos::SaveStep;
struct Step {
  SaveStep step;
  const char* name;
  bool named;  // the save has the name once it has passed this step
};
const Step Steps[] = {
    {SaveStep::Made, "made", false},         {SaveStep::Synced, "synced", false},
    {SaveStep::Hidden, "hidden", false},     {SaveStep::Renamed, "renamed", true},
    {SaveStep::Recorded, "recorded", true},  {SaveStep::Cleared, "cleared", true},
};

// Reports the hook's steps for one test's length.
class StepHook {
 public:
  explicit StepHook(std::function<void(SaveStep)> hook) { pc::dos::SetSaveStepHook(std::move(hook)); }
  ~StepHook() { pc::dos::SetSaveStepHook(nullptr); }
  StepHook(const StepHook&) = delete;
  StepHook& operator=(const StepHook&) = delete;
};

// Two programs saving one name over and over at once: every save succeeds,
// the name always holds a whole picture of one of them, and the last commit
// is what stays. Short random pauses inside the commits make them overlap at
// every step.
TEST_P(Replacing, TwoProgramsSavingOneNameAtOnceBothAlwaysSucceed) {
  constexpr int Saves = 250;
  // As the programs save, and as gyfconv does, leaving the writing out to
  // the system.
  for (bool asConverter : {false, true}) {
    WriteText("pic.gyf", PictureOf(9, 0));
    pid_t writers[2];
    for (int who = 0; who < 2; ++who) {
      writers[who] = fork();
      if (writers[who] != 0) continue;
      std::mt19937 random(static_cast<unsigned>(getpid()));
      StepHook pause([&](SaveStep) {
        if (random() % 2 == 0) usleep(static_cast<useconds_t>(random() % 200));
      });
      int failed = 0;
      if (asConverter) {
        for (int n = 0; n < Saves; ++n) failed += Replace("pic.gyf", PictureOf(who, n), false) ? 0 : 1;
      } else {
        RunQuiet([&] {
          SetIOCheck(false);
          for (int n = 0; n < Saves; ++n) {
            Save("pic.gyf", PictureOf(who, n));
            if (IOResult() != 0) ++failed;
          }
        });
      }
      std::fprintf(stderr, "writer %d: %d of %d saves failed\n", who, failed, Saves);
      _exit(failed == 0 ? 0 : 1);
    }
    int reads = 0, torn = 0;
    for (int left = 2; left > 0;) {
      int who = 0, n = 0;
      ++reads;
      if (!WholePicture(ReadText("pic.gyf"), who, n)) ++torn;
      for (pid_t& w : writers) {
        int status = 0;
        if (w > 0 && waitpid(w, &status, WNOHANG) == w) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer saw a failed save";
          w = 0;
          --left;
        }
      }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::string last = Whose("pic.gyf");
    const std::string lastSave = " save " + std::to_string(Saves - 1);
    EXPECT_TRUE(last == "writer 0" + lastSave || last == "writer 1" + lastSave) << last;
    EXPECT_TRUE(Others("pic.gyf").empty());
  }
}

// One save commits in full while another stands at each step of its own
// commit: both succeed, the name holds the first one's picture right after
// it, and then the picture of whichever renamed last.
TEST_P(Replacing, ASaveCommittingWhileAnotherIsMidwayTakesTheName) {
  for (const Step& at : Steps) {
    WriteText("pic.gyf", PictureOf(9, 0));
    bool inner = false, innerDone = false;
    std::string afterInner;
    StepHook hook([&](SaveStep step) {
      if (step != at.step || inner) return;
      inner = true;
      innerDone = Replace("pic.gyf", PictureOf(1, 1));
      afterInner = Whose("pic.gyf");
    });
    const bool outerDone = Replace("pic.gyf", PictureOf(0, 1));
    EXPECT_TRUE(inner) << at.name;
    EXPECT_TRUE(innerDone) << at.name;
    EXPECT_TRUE(outerDone) << at.name;
    EXPECT_EQ(afterInner, "writer 1 save 1") << at.name;
    EXPECT_EQ(Whose("pic.gyf"), at.named ? "writer 1 save 1" : "writer 0 save 1") << at.name;
    EXPECT_TRUE(Others("pic.gyf").empty()) << at.name;
  }
}

// A save killed at each step of its commit leaves the old picture or the new
// one whole under the name, perhaps a hidden file beside it; a save of
// another name leaves that be, and the next save of the name clears it.
TEST_P(Replacing, AKillAtEveryStepOfTheCommitIsClearedByTheNextSave) {
  for (const Step& at : Steps) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    WriteText("pic.gyf", OldPicture);
    pid_t child = fork();
    if (child == 0) {
      StepHook kill([&](SaveStep step) {
        if (step == at.step) raise(SIGKILL);
      });
      RunQuiet([] { Save("pic.gyf", NewPicture); });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at.name;
    EXPECT_EQ(ReadText("pic.gyf"), at.named ? NewPicture : OldPicture) << at.name;
    for (const std::string& other : Others("pic.gyf")) {
      EXPECT_TRUE(Hidden(other)) << at.name << " left " << other;
    }
    const std::size_t left = Others("pic.gyf").size();
    RunQuiet([] { Save("other.gyf", NewPicture); });
    EXPECT_EQ(Others("pic.gyf").size(), left + 1) << at.name;
    RunQuiet([] { Save("pic.gyf", NewPicture); });
    EXPECT_EQ(Others("pic.gyf"), std::vector<std::string>{"other.gyf"}) << at.name;
  }
}

// A commit left to the system's writing out (gyfconv's) renames the new file
// over the old one as every save does, so that the old one is gone in the
// rename itself (ext4 writes a file renamed over another out before the
// rename, which keeps one of the two whole on a crash of the system too):
// killed at each step, it leaves the old picture or the new one whole under
// the name and nothing more once the name is taken, and what it left sooner
// the next such save clears (in a run of its own: it lists the folder once
// a run); a folder that took the name meanwhile keeps it. Two at once: the
// test of two programs above.
TEST_P(Replacing, ACommitLeftToTheSystemKilledAtEveryStepLeavesOnePicture) {
  auto inChild = [](const std::function<bool()>& run) {
    pid_t child = fork();
    if (child == 0) _exit(run() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };
  for (const Step& at : Steps) {
    if (at.step == SaveStep::Recorded) continue;  // no such step without the disk
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    WriteText("pic.gyf", OldPicture);
    const int status = inChild([&] {
      StepHook kill([&](SaveStep step) {
        if (step == at.step) raise(SIGKILL);
      });
      return Replace("pic.gyf", NewPicture, false);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at.name;
    EXPECT_EQ(ReadText("pic.gyf"), at.named ? NewPicture : OldPicture) << at.name;
    const std::vector<std::string> left = Others("pic.gyf");
    for (const std::string& other : left) EXPECT_TRUE(Hidden(other)) << at.name << " left " << other;
    EXPECT_TRUE(!at.named || left.empty()) << at.name << " left " << left.size();
    EXPECT_EQ(inChild([] { return Replace("pic.gyf", NewPicture, false); }), 0) << at.name;
    EXPECT_EQ(ReadText("pic.gyf"), NewPicture) << at.name;
    EXPECT_TRUE(Others("pic.gyf").empty()) << at.name;
  }

  // The folder comes between the save's start and its commit.
  fs::remove("pic.gyf");
  pc::dos::DirTree tree;
  pc::dos::DirTree::Place place;
  ASSERT_TRUE(tree.Locate("pic.gyf", place));
  pc::dos::FileReplacement file;
  ASSERT_TRUE(file.Begin(std::move(place.dir), place.name, nullptr));
  ASSERT_EQ(write(file.fd(), NewPicture.data(), NewPicture.size()), static_cast<ssize_t>(NewPicture.size()));
  fs::create_directory("pic.gyf");
  WriteText("pic.gyf/inside", "kept");
  EXPECT_FALSE(file.Commit(false));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(ReadText("pic.gyf/inside"), "kept");
  EXPECT_TRUE(Others("pic.gyf").empty());
}

// A save standing midway keeps its hidden file while another save of the
// name commits and clears what killed saves left, and then takes the name.
TEST_P(Replacing, ALiveSaveKeepsItsFileWhileAnotherClearsTheFolder) {
  WriteText("pic.gyf", OldPicture);
  int here[2], goOn[2];
  ASSERT_EQ(pipe(here), 0);
  ASSERT_EQ(pipe(goOn), 0);
  pid_t child = fork();
  if (child == 0) {
    StepHook stand([&](SaveStep step) {
      if (step != SaveStep::Hidden) return;
      char c = 'h';
      if (write(here[1], &c, 1) != 1 || read(goOn[0], &c, 1) != 1) _exit(2);
    });
    Word result = 1;
    RunQuiet([&] {
      SetIOCheck(false);
      Save("pic.gyf", NewPicture);
      result = IOResult();
    });
    _exit(result == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(here[0], &c, 1), 1);
  std::vector<std::string> standing = Others("pic.gyf");
  ASSERT_EQ(standing.size(), 1u);
  EXPECT_TRUE(Hidden(standing[0])) << standing[0];
  RunQuiet([] { Save("pic.gyf", OldPicture); });
  EXPECT_EQ(ReadText("pic.gyf"), OldPicture);
  EXPECT_TRUE(fs::exists(standing[0])) << "a live save's file was cleared";
  ASSERT_EQ(write(goOn[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadText("pic.gyf"), NewPicture);
  EXPECT_TRUE(Others("pic.gyf").empty());
  for (int fd : {here[0], here[1], goOn[0], goOn[1]}) close(fd);
}

// What a save of `name` killed once its file had its hidden name left: that
// name.
std::string LeftBy(const std::string& name) {
  std::vector<std::string> before = Others("");
  pid_t child = fork();
  if (child == 0) {
    StepHook kill([](SaveStep step) {
      if (step == SaveStep::Hidden) raise(SIGKILL);
    });
    RunQuiet([&] { Save(name, NewPicture); });
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  for (const std::string& now : Others("")) {
    if (std::find(before.begin(), before.end(), now) == before.end()) return now;
  }
  return {};
}

// A save clears what killed saves of its own name left, and nothing else:
// no file whose name merely looks like a hidden one (the shape earlier
// builds cleared, or nearly the shape of this one's), no leftover of
// another name, not even of one that shares the hidden name's prefix, and
// no leftover somebody gave a second name to keep it.
TEST_P(Replacing, ASaveClearsOnlyWhatKilledSavesOfItsNameLeft) {
  WriteText("pic.gyf", OldPicture);
  const std::string left = LeftBy("pic.gyf"), rescued = LeftBy("pic.gyf");
  ASSERT_TRUE(Hidden(left) && Hidden(rescued)) << left << " " << rescued;
  ASSERT_EQ(link(rescued.c_str(), "rescued.gyf"), 0);
  const std::string lead = std::string(40, 'a');
  const std::string ofTwin = LeftBy(lead + "2.gyf");
  auto changed = [](std::string name, std::size_t at) {
    name[at] = name[at] == '0' ? '1' : '0';
    return name;
  };
  std::string upper = left;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string nearMisses[] = {
      ".notes.txt.~backup",                  // the shape earlier builds cleared
      ".thesis.tex.~draft1",
      ".pic.gyf.~abc123",                    // that shape, of this very name
      ".pic.gyf.~save-abc123-000000000000",  // this shape, the check wrong
      changed(left, left.size() - 1),        // one digit of the check
      changed(left, left.size() - 14),       // one of the random letters
      upper,
      left + "~",
      left.substr(0, left.size() - 1),
      "x" + left,
      left.substr(1),
  };
  for (const std::string& name : nearMisses) WriteText(name, "data of " + name);

  RunQuiet([] { Save("other.gyf", NewPicture); });
  EXPECT_TRUE(fs::exists(left)) << "a save of another name cleared " << left;
  RunQuiet([&] { Save(lead + "1.gyf", NewPicture); });
  EXPECT_TRUE(fs::exists(ofTwin)) << "a save of a name of the same prefix cleared " << ofTwin;
  RunQuiet([] { Save("pic.gyf", NewPicture); });
  EXPECT_FALSE(fs::exists(left)) << "the leftover of the name stayed";
  EXPECT_EQ(ReadText("pic.gyf"), NewPicture);
  for (const std::string& name : nearMisses) EXPECT_EQ(ReadText(name), "data of " + name) << name;
  EXPECT_TRUE(fs::exists(rescued) && fs::exists("rescued.gyf"));
  RunQuiet([&] { Save(lead + "2.gyf", NewPicture); });
  EXPECT_FALSE(fs::exists(ofTwin));
}

// Names up to the file system's limit (255 bytes) are written; the hidden
// name keeps a prefix of whole characters.
TEST_P(Replacing, NamesUpToTheFileSystemsLimitAreWritten) {
  struct Case {
    std::string dosName;  // CP437
    std::size_t hostBytes;
  } cases[] = {
      {std::string(245, 'p') + ".gyf", 249},
      {std::string(246, 'p') + ".gyf", 250},
      {std::string(251, 'p') + ".gyf", 255},
      // e acute is two bytes in UTF-8: the prefix's cut falls inside one.
      {"p" + std::string(125, '\x82') + ".gyf", 255},
  };
  for (const Case& c : cases) {
    std::vector<std::string> hidden;
    StepHook look([&](SaveStep step) {
      if (step == SaveStep::Hidden) hidden = Others("");
    });
    Word result = 1;
    RunQuiet([&] {
      SetIOCheck(false);
      Save(c.dosName, NewPicture);
      result = IOResult();
    });
    std::string host = pc::dos::Cp437ToUtf8(c.dosName);
    ASSERT_EQ(host.size(), c.hostBytes);
    EXPECT_EQ(result, 0) << c.hostBytes << " bytes";
    EXPECT_TRUE(ReadText(host) == NewPicture) << c.hostBytes << " bytes";
    ASSERT_EQ(hidden.size(), 1u) << c.hostBytes << " bytes";
    EXPECT_TRUE(pc::dos::IsHiddenSaveName(hidden[0], host));
    EXPECT_LT(hidden[0].size(), 64u);
    EXPECT_EQ(hidden[0].find("\xC3.~"), std::string::npos) << "a character cut in two";
    fs::remove(host);
    EXPECT_TRUE(Others("").empty());
  }
}

// Runs `body` in a child whose system answers renameat2 with `error` (0:
// as it is), as a file system or a kernel without it does; the child's
// exit code.
int WithoutRenameat2(int error, const std::function<bool()>& body) {
  pid_t child = fork();
  if (child == 0) {
    if (error != 0) {
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(2);
      }
    }
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new file that takes a numbered name only while it is free (a host's
// films): it takes a free name, and where the name is taken the file there
// stays as it was and the new one waits for another name; the same where
// the system cannot rename without replacing in one step (a file system
// that says EINVAL, a kernel or a sandbox that says ENOSYS).
TEST_P(Replacing, ANewFileTakesOnlyAFreeName) {
  for (int error : {0, EINVAL, ENOSYS}) {
    SCOPED_TRACE(error);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    WriteText("film-001.gif", OldPicture);
    EXPECT_EQ(WithoutRenameat2(error, [] {
                pc::dos::DirTree tree;
                pc::dos::DirTree::Place place;
                if (!tree.Locate("film-001.gif", place)) return false;
                pc::dos::FileReplacement file;
                if (!file.Begin(std::move(place.dir), "film-001.gif", nullptr)) return false;
                if (write(file.fd(), NewPicture.data(), NewPicture.size()) != static_cast<ssize_t>(NewPicture.size())) {
                  return false;
                }
                if (file.CommitNew("film-001.gif") || errno != EEXIST) return false;
                return file.CommitNew("film-002.gif");
              }),
              0);
    EXPECT_EQ(ReadText("film-001.gif"), OldPicture);
    EXPECT_EQ(ReadText("film-002.gif"), NewPicture);
    std::vector<std::string> names = Others("");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"film-001.gif", "film-002.gif"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Replacing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Hidden"; });

}  // namespace
