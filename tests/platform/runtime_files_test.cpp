/*
 * Runs short file programs through RunQuiet in a scratch directory and checks them from outside,
 * by the exit code and report the run ended with and by the names and bytes left on the host's
 * disk. With checking on, a failing operation ends the run inside the lambda, so counters and call
 * sites needed afterwards live outside it and are captured by reference. With checking off, the
 * error waits for IOResult instead. Files from MakeFile carry a pattern that depends on position,
 * so a byte read shows where it came from. Tests that redirect descriptors or lower their limit
 * put them back before they end.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/runtime.h"
#include "platform/runtime_parts.h"
#include "tests/platform/runtime_test_support.h"

namespace fs = std::filesystem;
using pc::StopRun;
using runtime_test::RunQuiet;

namespace {

class RuntimeFiles : public runtime_test::ScratchDir {
 protected:
  // Byte i is i * 7 modulo 256: byte 3 is 21, byte 37 is 259 - 256 = 3. As 7 is odd, the pattern
  // repeats only after 256 bytes, so a read that is off by a few positions shows. The permissions
  // come last because the stream needs write access first.
  static void MakeFile(const fs::path& p, std::size_t size, fs::perms perms = fs::perms(0644)) {
    std::ofstream out(p, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    out.close();
    fs::permissions(p, perms);
  }
  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Builds the report a run should end with: the high and low 16 bits of the call site's address
  // become segment and offset. Code 5 at 0x00120034 gives "Runtime error 005 at 0012:0034.", 31
  // characters, well within the buffer.
  static std::string ReportAt(int code, const pc::CallSite& where) {
    std::uint32_t a = pc::runtime::CallSiteAddress(where);
    char text[48];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code, a >> 16, a & 0xFFFF);
    return text;
  }
};

// The picture file layout: 4000 bytes out, 4000 bytes back.
TEST_F(RuntimeFiles, WritesAndReadsBackByteByByte) {
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    Assign(f, "pic.gyf");
    Rewrite(f);
    for (int i = 0; i < 4000; ++i) Write(f, static_cast<Byte>(i * 7));
    Close(f);
    // A Handle of -1 marks a file that is not open.
    EXPECT_EQ(f.Handle, -1);

    ByteFile g;
    Assign(g, "PIC.GYF");
    Reset(g);
    for (int i = 0; i < 4000; ++i) {
      Byte b = 0;
      Read(g, b);
      // A failed ASSERT returns from the lambda only; the checks after RunQuiet still run.
      ASSERT_EQ(b, static_cast<Byte>(i * 7)) << i;
    }
    Close(g);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
  EXPECT_EQ(fs::file_size("pic.gyf"), 4000u);
  std::string expected;
  for (int i = 0; i < 4000; ++i) expected += static_cast<char>(i * 7);
  EXPECT_EQ(Contents("pic.gyf"), expected);
}

TEST_F(RuntimeFiles, RewriteReplacesSilently) {
  // The old file is longer than the new text, so bytes left over from it would show in the
  // comparison.
  MakeFile("old.gyf", 5000);
  RunQuiet([] {
    ByteFile f;
    Assign(f, "old.gyf");
    Rewrite(f);
    Write(f, 'A');
    Close(f);
  });
  EXPECT_EQ(Contents("old.gyf"), "A");
}

TEST_F(RuntimeFiles, OpenFailuresGiveDosCodes) {
  fs::create_directory("sub");
  MakeFile("plain", 10);
  MakeFile("locked.gyf", 4000, fs::perms(0444));
  MakeFile("nowrite.gyf", 4000, fs::perms(0555));
  struct Case { const char* name; bool create; int code; };
  // The code tells which part of the name failed: 2 for the last part, 3 for a folder on the way,
  // 5 for something that exists but may not be opened. A wildcard follows the same split, 2 in the
  // file name and 3 in a folder name.
  const Case cases[] = {
      {"missing.gyf", false, 2},
      {"nodir\\pic.gyf", false, 3},
      {"nodir\\pic.gyf", true, 3},
      {"plain\\pic.gyf", false, 3},
      {"locked.gyf", false, 5},  // read-only: reading asks for write access too
      {"locked.gyf", true, 5},
      {"nowrite.gyf", false, 5},
      {"sub", false, 5},         // a directory named as a file
      {"sub", true, 5},
      {"sub\\", false, 5},
      {"a?b.gyf", false, 2},
      {"a?b.gyf", true, 2},
      {"a*\\b.gyf", true, 3},
  };
  for (const Case& c : cases) {
    pc::CallSite site;
    pc::RunResult r = RunQuiet([&] {
      ByteFile f;
      Assign(f, c.name);
      // The site is kept before the call because the call does not return; passing it on makes the
      // report carry the address that ReportAt computes later.
      site = pc::CallSite::current(); if (c.create) Rewrite(f, site); else Reset(f, site);
      ADD_FAILURE() << "opened " << c.name;
    });
    EXPECT_EQ(r.why, StopRun::Why::RuntimeError) << c.name;
    EXPECT_EQ(r.exitCode, c.code) << c.name;
    EXPECT_EQ(r.report, ReportAt(c.code, site)) << c.name;
  }
  EXPECT_EQ(fs::file_size("locked.gyf"), 4000u);  // not emptied by the refused Rewrite
}

TEST_F(RuntimeFiles, ShortFileIsError100AtTheReadThatMisses) {
  // One byte short of the loop's 4000, so the read at i = 3999 is the first to find nothing, and
  // got stays at 3999.
  MakeFile("short.gyf", 3999);
  int got = 0;
  pc::CallSite site;
  pc::RunResult r = RunQuiet([&] {
    ByteFile f;
    Assign(f, "short.gyf");
    Reset(f);
    for (int i = 0; i < 4000; ++i) {
      Byte b = 0;
      site = pc::CallSite::current(); Read(f, b, site);
      ASSERT_EQ(b, static_cast<Byte>(i * 7));
      ++got;
    }
  });
  EXPECT_EQ(got, 3999);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_EQ(r.report, ReportAt(100, site));
}

TEST_F(RuntimeFiles, LongerFileReadsItsFirstBytesOnly) {
  MakeFile("long.gyf", 4100);
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    Assign(f, "long.gyf");
    Reset(f);
    Byte b = 0;
    // The 100 bytes left unread are no error, neither here nor at Close.
    for (int i = 0; i < 4000; ++i) Read(f, b);
    Close(f);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
}

TEST_F(RuntimeFiles, FullDeviceIsError101AtTheLatestByClose) {
  // The device that is always full, written in place: /dev the current tree.
  fs::current_path("/dev");
  // 4000 bytes fit the buffer: the failure shows when Close writes them out.
  pc::CallSite closeSite;
  pc::RunResult r = RunQuiet([&] {
    ByteFile f;
    // Names are matched regardless of case, so this reaches the device called full.
    Assign(f, "FULL");
    Rewrite(f);
    for (int i = 0; i < 4000; ++i) Write(f, 0);
    closeSite = pc::CallSite::current(); Close(f, closeSite);
    ADD_FAILURE() << "closed";
  });
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.report, ReportAt(101, closeSite));

  // More than a buffer: the write that fills it fails.
  int written = 0;
  r = RunQuiet([&] {
    ByteFile f;
    Assign(f, "full");
    Rewrite(f);
    for (int i = 0; i < 100000; ++i) {
      Write(f, 0);
      ++written;
    }
  });
  EXPECT_EQ(r.exitCode, 101);
  // Which write fails depends on the size of the buffer, so the test asks only that it is not
  // beyond the last one.
  EXPECT_LT(written, 100000);
}

TEST_F(RuntimeFiles, WhatWasWrittenBeforeTheEndIsOnDisk) {
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    Assign(f, "left.gyf");
    Rewrite(f);
    for (Byte b : {'a', 'b', 'c'}) Write(f, b);
    ByteFile g;
    Assign(g, "missing.gyf");
    Reset(g);  // ends the run with f still open
  });
  EXPECT_EQ(r.exitCode, 2);
  // f was never closed, yet its bytes and its name are there: the end of a run, even by an error
  // on another file, completes what is still open.
  EXPECT_EQ(Contents("left.gyf"), "abc");
}

TEST_F(RuntimeFiles, ReadingThenWritingGoesOnWhereReadingStopped) {
  MakeFile("rw.gyf", 10);
  RunQuiet([] {
    ByteFile f;
    Assign(f, "rw.gyf");
    Reset(f);
    Byte b = 0;
    Read(f, b);
    Read(f, b);
    // Two reads leave the position at 2, so X replaces byte 2 and the next read gives byte 3,
    // which is 21. The write has to follow the program's position, even where the runtime has read
    // further ahead into its buffer.
    Write(f, 'X');
    Read(f, b);
    EXPECT_EQ(b, static_cast<Byte>(3 * 7));
    Close(f);
  });
  std::string s = Contents("rw.gyf");
  ASSERT_EQ(s.size(), 10u);
  EXPECT_EQ(s[2], 'X');
  EXPECT_EQ(s[1], 7);
}

TEST_F(RuntimeFiles, SixteenthOpenFileIsError4) {
  int opened = 0;
  pc::RunResult r = RunQuiet([&] {
    ByteFile files[16];
    for (int i = 0; i < 16; ++i) {
      Assign(files[i], "f" + std::to_string(i));
      Rewrite(files[i]);
      ++opened;
    }
  });
  // The sixteenth Rewrite ends the run before the increment, so fifteen is the most that can be
  // open together.
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(r.exitCode, 4);

  // Closing makes room again.
  r = RunQuiet([] {
    // Forty rounds exceed the limit of fifteen, so a place not given back by Close would end this
    // run. It also needs the places of the first run, which ended with its files open.
    for (int i = 0; i < 40; ++i) {
      ByteFile f;
      Assign(f, "again");
      Rewrite(f);
      Close(f);
    }
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
}

TEST_F(RuntimeFiles, HostDescriptorShortageIsError4) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own run-time checks need descriptors of their own.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  MakeFile("pic.gyf", 4000);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // open returns the lowest free number, so the descriptors below probe are already in use.
  int probe = open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  // Only the soft limit is lowered. The hard limit stays as it was, which lets the old value be
  // put back without privileges.
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // no descriptor from `probe` up
  // The number must be free again, so that the limit alone is what stops the next open.
  close(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    Assign(f, "pic.gyf");
    Reset(f);
  });
  // Put back before the checks, as whatever runs next in this process needs descriptors too.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(r.exitCode, 4);
}

TEST_F(RuntimeFiles, FileOperationsOnAClosedFileAreErrors) {
  MakeFile("pic.gyf", 10);
  struct Case { const char* what; int code; std::function<void(ByteFile&)> op; };
  // 103 is for a file that is not open, 104 for reading one opened for output, 105 for writing one
  // opened for input. In "close twice" the first Close succeeds and the second meets a closed
  // file.
  const Case cases[] = {
      {"read unopened", 103, [](ByteFile& f) { Byte b; Read(f, b); }},
      {"write unopened", 103, [](ByteFile& f) { Write(f, 1); }},
      {"close unopened", 103, [](ByteFile& f) { Close(f); }},
      {"close twice", 103, [](ByteFile& f) { Reset(f); Close(f); Close(f); }},
      {"write to standard input", 105, [](ByteFile& f) { Assign(f, ""); Reset(f); Write(f, 1); }},
      {"read standard output", 104, [](ByteFile& f) { Assign(f, ""); Rewrite(f); Byte b; Read(f, b); }},
  };
  for (const Case& c : cases) {
    pc::RunResult r = RunQuiet([&] {
      ByteFile f;
      // The default name; the two standard stream cases assign the empty name over it.
      Assign(f, "pic.gyf");
      c.op(f);
    });
    EXPECT_EQ(r.exitCode, c.code) << c.what;
  }
}

TEST_F(RuntimeFiles, WithCheckingOffErrorsWaitForIOResult) {
  pc::RunResult r = RunQuiet([] {
    EXPECT_TRUE(IOCheck());
    SetIOCheck(false);
    ByteFile f;
    Assign(f, "missing.gyf");
    Reset(f);
    EXPECT_EQ(f.Handle, -1);
    // Until IOResult is read, file operations do nothing.
    ByteFile g;
    Assign(g, "made.gyf");
    Rewrite(g);
    EXPECT_FALSE(fs::exists("made.gyf"));
    // IOResult hands over the pending code and clears it, hence 2 first and then 0. After that,
    // operations work again.
    EXPECT_EQ(IOResult(), 2);
    EXPECT_EQ(IOResult(), 0);
    Rewrite(g);
    EXPECT_FALSE(fs::exists("made.gyf"));  // it takes its name at Close
    Close(g);
    EXPECT_TRUE(fs::exists("made.gyf"));
    EXPECT_EQ(IOResult(), 0);

    // A value no read has set, to show that a failed Read leaves the variable alone.
    Byte b = 42;
    Reset(g);
    Read(g, b);  // empty file
    EXPECT_EQ(IOResult(), 100);
    EXPECT_EQ(b, 42);
    Close(g);

    // A pending error ends the run at the next operation once checking is on.
    Reset(f);
    SetIOCheck(true);
    // g is already closed, which alone would give 103. The run ends with 2 because the error left
    // by Reset(f) is reported first.
    Close(g);
  });
  EXPECT_EQ(r.why, StopRun::Why::RuntimeError);
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(RuntimeFiles, CheckingIsOnAgainAtEachRun) {
  // Leaves checking off at its end, a setting that must not carry over into the next run.
  RunQuiet([] { SetIOCheck(false); });
  pc::RunResult r = RunQuiet([] {
    EXPECT_TRUE(IOCheck());
    EXPECT_EQ(IOResult(), 0);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
}

// Redirects descriptor `fd` to a pipe for the object's life.
class PipedDescriptor {
 public:
  explicit PipedDescriptor(int fd) : fd_(fd) {
    // Output still buffered by stdio belongs to the old descriptor; without the flush it could end
    // up in the pipe.
    std::fflush(nullptr);
    saved_ = dup(fd);
    EXPECT_EQ(pipe(ends_), 0);
    dup2(fd == STDIN_FILENO ? ends_[0] : ends_[1], fd);
  }
  ~PipedDescriptor() {
    // Putting the saved descriptor back also closes the pipe end that stood in its place. After
    // CloseWriteEnd the last close gets -1 and merely fails.
    dup2(saved_, fd_);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }
  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  // A reader of the pipe sees the end of input only once no write end is open. The -1 keeps the
  // destructor from closing a number that may by then belong to another file.
  void CloseWriteEnd() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int fd_;
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

TEST_F(RuntimeFiles, EmptyNameIsStandardInput) {
  PipedDescriptor in(STDIN_FILENO);
  ASSERT_EQ(write(in.writeEnd(), "AB", 2), 2);
  in.CloseWriteEnd();
  std::string got;
  pc::RunResult r = RunQuiet([&] {
    ByteFile f;
    Assign(f, "");
    Reset(f);
    EXPECT_TRUE(f.IsStd);
    Byte b = 0;
    Read(f, b);
    got += static_cast<char>(b);
    Close(f);
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);  // not closed
    Reset(f);  // the second byte was read ahead: it is not lost
    Read(f, b);
    got += static_cast<char>(b);
    // Both bytes are used up and the write end is closed, so this read meets the end and gives
    // error 100.
    Read(f, b);
  });
  EXPECT_EQ(got, "AB");
  EXPECT_EQ(r.exitCode, 100);
}

TEST_F(RuntimeFiles, EmptyNameIsStandardOutput) {
  std::string got;
  {
    // The inner block ends the redirection before the last check, so that a failure message there
    // goes to the real output.
    PipedDescriptor out(STDOUT_FILENO);
    pc::RunResult r = RunQuiet([] {
      ByteFile f;
      Assign(f, "");
      Rewrite(f);
      Write(f, 'x');
      Write(f, 'y');
      Close(f);
      EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    });
    EXPECT_EQ(r.why, StopRun::Why::Halt);
    char buf[8];
    ssize_t n = read(out.readEnd(), buf, sizeof buf);
    if (n > 0) got.assign(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "xy");
}

TEST_F(RuntimeFiles, NamesAreFoundRegardlessOfCase) {
  fs::create_directory("Pics");
  MakeFile("Pics/Sun.GYF", 4000);
  MakeFile("EXISTING.GYF", 4000);
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    Assign(f, "pics\\sun.gyf");
    Reset(f);
    // Starts at 1 because the file's first byte is 0; a read that did nothing would be noticed.
    Byte b = 1;
    Read(f, b);
    EXPECT_EQ(b, 0);
    Close(f);
    Assign(f, "PICS/New.Gyf");  // a new name keeps its case
    Rewrite(f);
    Close(f);
    Assign(f, "existing.gyf");  // an existing one is replaced, not doubled
    Rewrite(f);
    Write(f, 'E');
    Close(f);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
  EXPECT_TRUE(fs::exists("Pics/New.Gyf"));
  EXPECT_EQ(Contents("EXISTING.GYF"), "E");
  EXPECT_FALSE(fs::exists("existing.gyf"));
  // Pics and EXISTING.GYF, and nothing else: a second spelling or a leftover temporary file would
  // raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(RuntimeFiles, Cp437NamesBecomeUtf8OnTheHost) {
  pc::RunResult r = RunQuiet([] {
    ByteFile f;
    // In code page 437, 0x82 is é and 0xE1 is ß; the host's name holds them as C3 A9 and C3 9F.
    Assign(f, "caf\x82\xE1.gyf");
    Rewrite(f);
    Write(f, 'c');
    Close(f);
    // 0x90 is the capital É, so finding the file again takes case matching beyond ASCII.
    Assign(f, "CAF\x90\xE1.GYF");
    Reset(f);
    Close(f);
  });
  EXPECT_EQ(r.why, StopRun::Why::Halt);
  EXPECT_EQ(Contents("caf\xC3\xA9\xC3\x9F.gyf"), "c");
}

TEST_F(RuntimeFiles, NamesCannotLeaveTheCurrentDirectory) {
  fs::create_directory("inner");
  fs::current_path("inner");
  pc::RunResult r = RunQuiet([] {
    for (const char* name : {"..\\up1.gyf", "\\up2.gyf", "C:\\..\\..\\up3.gyf", "d:/../up4.gyf"}) {
      ByteFile f;
      Assign(f, name);
      Rewrite(f);
      Close(f);
    }
  });
  // Back in the parent, both places can be checked: the file in inner, and its absence one level
  // up.
  fs::current_path("..");
  EXPECT_EQ(r.why, StopRun::Why::Halt);
  for (const char* name : {"up1.gyf", "up2.gyf", "up3.gyf", "up4.gyf"}) {
    EXPECT_TRUE(fs::exists(fs::path("inner") / name)) << name;
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

}  // namespace
