// The window host run to its end as a user ends it, on X11 and on Wayland,
// in the build the tests run: under the sanitizers too, with the tests' own settings for them (leaks
// reported). A key ends the viewer, the close button the editor; each exits
// with 0 and says nothing on its standard error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_harness.h"

namespace pc::sdl::testing {
namespace {

std::string ReadLog(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WritePicture(const std::string& path) {
  std::vector<char> picture(4000);
  for (std::size_t i = 0; i < picture.size(); i += 2) {
    picture[i] = static_cast<char>('A' + i / 2 % 26);
    picture[i + 1] = static_cast<char>(0x1F);
  }
  std::ofstream(path, std::ios::binary).write(picture.data(), 4000);
}

class WindowEnd : public DisplayTest {};

TEST_P(WindowEnd, ViewerByAKeyAndEditorByTheCloseButton) {
  Session session(Server(), Wayland());
  WritePicture(session.Dir() + "/PIC.GYF");

  WindowProgram viewer = session.Start("gyfview", {"PIC.GYF"});
  session.Send(viewer, {Key("Space")});
  EXPECT_EQ(session.WaitExit(viewer, 10000), 0);
  EXPECT_EQ(ReadLog(session.Dir() + "/gyfview.log"), "");

  WindowProgram editor = session.Start("gyfedit");
  session.Send(editor, {Wait(300), Key("Space"), Text("ab")});
  EXPECT_EQ(session.Close(editor), 0);
  EXPECT_EQ(ReadLog(session.Dir() + "/gyfedit.log"), "");
}

// The viewer's picture has nothing that blinks: its window sleeps with no
// end until something comes, a signal too.
TEST_P(WindowEnd, BySignals) {
  Session session(Server(), Wayland());
  WritePicture(session.Dir() + "/PIC.GYF");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    WindowProgram viewer = session.Start("gyfview", {"PIC.GYF"});
    WindowProgram editor = session.Start("gyfedit");
    ASSERT_EQ(kill(viewer.pid, signal), 0);
    ASSERT_EQ(kill(editor.pid, signal), 0);
    EXPECT_EQ(session.WaitExit(viewer, 10000), 0);
    EXPECT_EQ(session.WaitExit(editor, 10000), 0);
    EXPECT_EQ(ReadLog(session.Dir() + "/gyfview.log"), "");
    EXPECT_EQ(ReadLog(session.Dir() + "/gyfedit.log"), "");
  }
}

// The viewer reading a pipe after an empty name, with the first bytes of a
// picture taken and the rest still to come: a signal ends it at once, as at
// any wait, not once the writer goes.
// (On X11 only: what it tries is the runtime's, the same on either display.)
using WindowEndOnX = XServerTest;

TEST_F(WindowEndOnX, AViewerWaitingOnAPipeEndsOnASignal) {
  Session session(Server());
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    WindowProgram viewer = session.Start("gyfview", {}, {}, fds[0]);
    session.Send(viewer, {Key("Enter")});
    ASSERT_EQ(write(fds[1], "0123456789", 10), 10);
    int left = 10;
    for (int i = 0; i < 500 && left > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ioctl(fds[1], FIONREAD, &left);
    }
    ASSERT_EQ(left, 0) << "the viewer did not read its standard input";
    kill(viewer.pid, sig);
    EXPECT_NE(session.WaitExit(viewer, 10000), -1) << "the signal did not end the viewer";
    close(fds[0]);
    close(fds[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(OnEither, WindowEnd, ::testing::Values(DisplayKind::X11, DisplayKind::Wayland), DisplayName);

}  // namespace
}  // namespace pc::sdl::testing
