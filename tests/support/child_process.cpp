/*
 * Runs a program by fork and execv and hands back its exit code and output. Paths and arguments
 * are made ready before the fork; the child only redirects its descriptors, changes directory and
 * execs. The parent waits for it to end before reading the capture files, which go with the
 * scratch directory on return.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace test_support {

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::filesystem::path& input) {
  // The output goes to files: nothing can block on a full pipe.
  ScratchDir capture(false, "child-output");
  const std::string outPath = (capture.path() / "out").string(), errPath = (capture.path() / "err").string();
  const std::string inPath = input.empty() ? "/dev/null" : std::filesystem::absolute(input).string();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // These point into the strings of `argv`, which must stay unchanged until execv.
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  ChildResult result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit runs no destructors, so a failing child does not remove the parent's capture
    // directory.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // After chdir, a relative `program` is looked up from `dir`; execv does not search PATH.
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

}  // namespace test_support
