/*
 * Checks the command line a program sees and the interrupt calls it makes, both inside a run.
 * Parameters come from the MachineConfig handed to RunQuiet. Mouse calls go through Intr with the
 * function number in AX, and their effect is read from the returned registers or from the
 * machine's mouse driver.
 */
#include "platform/runtime.h"
#include "tests/platform/runtime_test_support.h"

using runtime_test::RunQuiet;

namespace {

TEST(RuntimeParams, CommandLineFromTheMachineConfig) {
  pc::MachineConfig config;
  config.programName = "gyfview";
  config.args = {"pic.gyf", "second"};
  RunQuiet([] {
    // The program's name is parameter 0 and is not counted; an index past the last gives an empty
    // string.
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), "gyfview");
    EXPECT_EQ(ParamStr(1), "pic.gyf");
    EXPECT_EQ(ParamStr(2), "second");
    EXPECT_EQ(ParamStr(3), "");
    EXPECT_EQ(ParamStr(0xFFFF), "");
  }, config);
  RunQuiet([] {
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(ParamStr(1), "");
  });
}

Registers Mouse(Word function) {
  Registers r;
  r.AX = function;
  Intr(0x33, r);
  return r;
}

TEST(RuntimeIntr, MouseFunctionsReachTheDriver) {
  RunQuiet([] {
    pc::MouseDriver& mouse = pc::TheMachine().mouse();
    Registers reset = Mouse(0);
    EXPECT_EQ(reset.AX, 0xFFFF);
    EXPECT_EQ(reset.BX, 3);
    EXPECT_EQ(mouse.Counter(), -1);

    struct Step { Word function; int counter; };
    // Showing stops at 0, but hiding adds up: after two hides the counter is -2, and it takes two
    // shows to return to 0.
    for (Step s : {Step{1, 0}, Step{1, 0}, Step{2, -1}, Step{2, -2}, Step{1, -1}, Step{1, 0}}) {
      Mouse(s.function);
      EXPECT_EQ(mouse.Counter(), s.counter) << "after function " << s.function;
    }
    Mouse(0);
    EXPECT_EQ(mouse.Counter(), -1);

    mouse.MoveTo(203, 77);
    mouse.SetButtons(5);
    Registers where = Mouse(3);
    // Positions round down to a multiple of 8: 203 gives 200 and 77 gives 72.
    EXPECT_EQ(where.CX, 200);  // text mode: whole cells
    EXPECT_EQ(where.DX, 72);
    EXPECT_EQ(where.BX, 5);
    EXPECT_EQ(where.AX, 3);
  });
}

TEST(RuntimeIntr, OtherInterruptsLeaveTheRegisters) {
  RunQuiet([] {
    int before = pc::TheMachine().mouse().Counter();
    // Includes 0x32 and 0x34, the neighbours of the mouse interrupt.
    for (Byte number : {Byte{0x10}, Byte{0x16}, Byte{0x21}, Byte{0x32}, Byte{0x34}}) {
      // Ten different values, so that registers swapped with each other would show as well as
      // changed ones.
      Registers r{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      Intr(number, r);
      EXPECT_EQ(r.AX, 1);
      EXPECT_EQ(r.BX, 2);
      EXPECT_EQ(r.CX, 3);
      EXPECT_EQ(r.DX, 4);
      EXPECT_EQ(r.BP, 5);
      EXPECT_EQ(r.SI, 6);
      EXPECT_EQ(r.DI, 7);
      EXPECT_EQ(r.DS, 8);
      EXPECT_EQ(r.ES, 9);
      EXPECT_EQ(r.Flags, 10);
    }
    EXPECT_EQ(pc::TheMachine().mouse().Counter(), before);
  });
}

}  // namespace
