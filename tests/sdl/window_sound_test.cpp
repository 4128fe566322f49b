// The window host with its sound, on SDL's offscreen video and its dummy and
// disk audio drivers: the drivers that stand in where a machine has no sound
// device must carry a run with tones and the BIOS beep to a clean end (the
// sanitizer build sees any write outside what SDL handed over).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/sdl/window_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "tests/support/scratch_dir.h"

namespace pc::sdl {
namespace {

TEST(WindowSound, DummyAndDiskDriversRunToACleanEnd) {
  test_support::ScratchDir scratch(false, "window_sound");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (const char* driver : {"dummy", "disk"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_AUDIODRIVER", driver, 1);
    std::string file = (scratch.path() / (std::string(driver) + ".raw")).string();
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string why;
    WindowOptions options;
    options.width = 640;
    options.height = 480;
    std::unique_ptr<WindowHost> host = WindowHost::Create(options, why);
    ASSERT_TRUE(host) << why;
    RunResult result = RunBody(*host, [] {
      for (int i = 0; i < 6; ++i) {
        Sound(static_cast<Word>(300 + 100 * i));
        Delay(60);
      }
      NoSound();
      Write('\a');
      Delay(200);
    });
    EXPECT_EQ(result.why, StopRun::Why::Halt);
    host.reset();
    if (std::string(driver) == "disk") {
      EXPECT_GT(std::filesystem::file_size(file), 0u);
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace pc::sdl
