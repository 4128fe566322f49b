// A fresh directory for a test's files, made the current directory while it
// lives (unless asked not to) and removed with everything in it at the end,
// read-only files included.
#pragma once
#include <filesystem>
#include <string>

namespace test_support {

class ScratchDir {
 public:
  explicit ScratchDir(bool enter = true, const std::string& prefix = "pctest");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Leaves the directory in place at the end, for looking at after a run.
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_, old_;
  bool entered_ = false;
  bool keep_ = false;
};

// Takes the write permission away, as a read-only file or directory has it.
void MakeReadOnly(const std::filesystem::path& path);

}  // namespace test_support
