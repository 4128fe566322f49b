/*
 * Checks how a run ends through Halt or RunError, and the texts that go with it. RunQuiet returns
 * the reason, exit code and report, and the report is compared with one built from the same call
 * site by CallSiteAddress. Since that address depends on the source line, the layout of some
 * statements here is part of the test: joining or splitting lines changes what is checked.
 */
#include <cstdio>
#include <regex>
#include <set>

#include "platform/runtime.h"
#include "platform/runtime_parts.h"
#include "tests/platform/runtime_test_support.h"

using pc::StopRun;
using runtime_test::RunQuiet;

namespace {

std::string ExpectedReport(int code, const pc::CallSite& where) {
  std::uint32_t a = pc::runtime::CallSiteAddress(where);
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code, a >> 16, a & 0xFFFF);
  return text;
}

TEST(RuntimeHalt, HaltEndsTheRunWithItsCodeAsDosKeepsIt) {
  struct Case { Word code; int exit; };
  // Only the low byte of the code survives: 256 becomes 0, and 0x1234 becomes 0x34.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{255, 255}, Case{256, 0}, Case{0x1234, 0x34}}) {
    bool after = false;
    pc::RunResult r = RunQuiet([&] {
      Halt(c.code);
      after = true;
    });
    EXPECT_EQ(r.why, StopRun::Why::Halt) << c.code;
    EXPECT_EQ(r.exitCode, c.exit) << c.code;
    EXPECT_EQ(r.report, "") << c.code;
    EXPECT_FALSE(after);
  }
}

TEST(RuntimeHalt, RunErrorReportsCodeAndCallSite) {
  const std::regex shape(R"(Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.)");
  for (int code : {2, 3, 4, 5, 100, 101, 203, 204, 1, 255}) {
    pc::CallSite site = pc::CallSite::current();
    // The site comes from outside the lambda, so the report names the line where it was taken, not
    // this one.
    pc::RunResult r = RunQuiet([&] { RunError(static_cast<Byte>(code), site); });
    EXPECT_EQ(r.why, StopRun::Why::RuntimeError);
    EXPECT_EQ(r.exitCode, code);
    EXPECT_TRUE(std::regex_match(r.report, shape)) << r.report;
    EXPECT_EQ(r.report, ExpectedReport(code, site));
  }
}

TEST(RuntimeHalt, SameCallSiteSameAddressOthersDiffer) {
  std::vector<std::string> reports;
  // One source line run three times must give one address; the RunError below is on another line
  // and must differ.
  for (int i = 0; i < 3; ++i) reports.push_back(RunQuiet([] { RunError(2); }).report);
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[1], reports[2]);
  std::string other = RunQuiet([] { RunError(2); }).report;
  EXPECT_NE(other, reports[0]);
}

TEST(RuntimeHalt, AddressIsOnePerLineWithASmallSegment) {
  std::set<std::uint32_t> seen;
  std::set<std::uint32_t> segments;
  // The default argument is evaluated where the lambda is called, so each call yields its caller's
  // line.
  auto site = [](pc::CallSite l = pc::CallSite::current()) { return l; };
  for (pc::CallSite l : {site(), site(), site(), site(), site(), site(), site(), site()}) {
    std::uint32_t a = pc::runtime::CallSiteAddress(l);
    seen.insert(a);
    EXPECT_LT(a >> 16, 0x1000u);
  }
  // All on one line, so one address.
  EXPECT_EQ(seen.size(), 1u);
  // These two calls must stay on separate lines, or their addresses would be equal.
  std::uint32_t a1 = pc::runtime::CallSiteAddress(site());
  std::uint32_t a2 = pc::runtime::CallSiteAddress(site());
  EXPECT_NE(a1, a2);
}

TEST(RuntimeHalt, ErrorMessagesForTheEditorsBox) {
  struct Case { Word code; const char* text; };
  for (Case c : {Case{2, "Runtime error 002: file not found"},
                 Case{3, "Runtime error 003: path not found"},
                 Case{4, "Runtime error 004: too many open files"},
                 Case{5, "Runtime error 005: file access denied"},
                 Case{100, "Runtime error 100: disk read error"},
                 Case{101, "Runtime error 101: disk write error"},
                 Case{203, "Runtime error 203: heap overflow error"},
                 Case{204, "Runtime error 204: invalid pointer operation"},
                 Case{77, "Runtime error 077: unknown error"}}) {
    EXPECT_EQ(RuntimeErrorMessage(c.code), c.text);
  }
  // The counter is wider than a Word on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would not end.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    // The longest text allowed is 53 characters; ASSERT stops at the first code that exceeds it.
    ASSERT_LE(RuntimeErrorMessage(static_cast<Word>(code)).size(), 53u) << code;
  }
}

}  // namespace
