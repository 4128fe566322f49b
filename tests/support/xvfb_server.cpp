/*
 * Forks and runs Xvfb with the write end of a pipe, then blocks until the server writes its
 * display number there or closes the pipe.
 */
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc::test {

pid_t StartXvfb(const std::vector<std::string>& extra, std::string& display) {
  display.clear();
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change from here to execvp.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // one killed midway leaves no server behind
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // With this copy left open, the read below would never see end of file when Xvfb exits without
  // writing a number.
  close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    if (pid > 0) waitpid(pid, nullptr, 0);
    return -1;
  }
  display = ":" + number;
  return pid;
}

}  // namespace pc::test
