// The hosts' screenshots and films (Ctrl+F5, Ctrl+F6) take numbered names
// afresh, and never one that another program took meanwhile: two windows in
// one folder keep both their films and their screenshots.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/film/host_film.h"
#include "host/film/screenshot.h"
#include "tests/film/film_decode.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr pc::Nanos Second = pc::NanosPerSecond;

class HostPictures : public ::testing::Test {
 protected:
  HostPictures() {
    view_.text = page_.data();
    view_.cursorVisible = false;
  }
  test_support::ScratchDir scratch_{false, "host_pictures_test"};
  const fs::path& dir_ = scratch_.path();
  std::vector<std::uint8_t> page_ = std::vector<std::uint8_t>(pc::TextPageBytes, 0x07);
  pc::DisplayView view_;
};

// Both films start as test-001.mp4; the one that ends second takes the next
// number instead of replacing the first (one second long, the other two).
TEST_F(HostPictures, TwoFilmsInOneFolderKeepBoth) {
  pc::film::HostFilm first, second;
  ASSERT_EQ(first.Toggle(dir_.string(), "test", 0, view_), "Filming test-001.mp4 (Ctrl+F6 ends it)");
  ASSERT_EQ(second.Toggle(dir_.string(), "test", 0, view_), "Filming test-001.mp4 (Ctrl+F6 ends it)");
  first.Follow(Second, view_);
  EXPECT_EQ(first.Toggle(dir_.string(), "test", Second, view_), "Saved test-001.mp4");
  second.Follow(2 * Second, view_);
  EXPECT_EQ(second.Toggle(dir_.string(), "test", 2 * Second, view_), "Saved test-002.mp4");

  EXPECT_NEAR(film_test::DecodeVideo((dir_ / "test-001.mp4").string(), {}).length, 1, 0.05);
  EXPECT_NEAR(film_test::DecodeVideo((dir_ / "test-002.mp4").string(), {}).length, 2, 0.05);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);  // no hidden file left beside them
}

// A screenshot is a new file: a name taken meanwhile is left as it is (the
// host then takes the next one), and one that cannot be made says why.
TEST_F(HostPictures, AScreenshotNeverWritesOverAFile) {
  test_support::WriteText(dir_ / "test-001.png", "someone else's");
  EXPECT_FALSE(pc::film::WriteScreenshot((dir_ / "test-001.png").string(), view_, 0, 720, 400));
  EXPECT_EQ(test_support::ReadText(dir_ / "test-001.png"), "someone else's");
  EXPECT_TRUE(pc::film::WriteScreenshot((dir_ / "test-002.png").string(), view_, 0, 720, 400));
  EXPECT_GT(fs::file_size(dir_ / "test-002.png"), 0u);
  try {
    pc::film::WriteScreenshot((dir_ / "gone" / "test-001.png").string(), view_, 0, 720, 400);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
}

}  // namespace
