// The restorers of the program's end: newest first, each once, whether the
// program ends through EndProgram or returns from main.
#include "util/program_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kavro {
namespace {

// The restorers sit in one list for the whole process, and running them empties it, so each test
// starts with none left by the one before. The death tests end the program in a child process and
// check its exit code and, for the order, its error output.
TEST(ProgramEndTest, RestorersRunNewestFirstAndOnlyOnce) {
  std::string order;
  AtProgramEnd([&order] { order += "terminal "; });
  AtProgramEnd([&order] { order += "screen "; });
  AtProgramEnd([&order] { order += "line "; });
  RunProgramEndRestorers();
  EXPECT_EQ(order, "line screen terminal ");
  RunProgramEndRestorers();
  EXPECT_EQ(order, "line screen terminal ");
}

TEST(ProgramEndTest, ARestorerRegisteredWhileRestoringStillRuns) {
  std::string order;
  AtProgramEnd([&order] {
    order += "outer ";
    // This grows the list while it is being run; the loop looks at it again after each call and so
    // finds the new entry.
    AtProgramEnd([&order] { order += "inner "; });
  });
  RunProgramEndRestorers();
  EXPECT_EQ(order, "outer inner ");
}

TEST(ProgramEndDeathTest, EndProgramRestoresBeforeExitingWithTheCode) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto end = [] {
    AtProgramEnd([] { std::fputs("first\n", stderr); });
    AtProgramEnd([] { std::fputs("second\n", stderr); });
    EndProgram(2);
  };
  EXPECT_EXIT(end(), testing::ExitedWithCode(2), "second\nfirst\n");
}

// The hooks put the visit in order before the restorers give the screen
// back; a failure inside a hook ends with the first code; a hook whose
// guard is gone never runs; a normal return runs no hook.
TEST(ProgramEndDeathTest, OrderlyEndHooksRunFirstWithTheCodeAndOnlyWhileRegistered) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto end = [] {
    AtProgramEnd([] { std::fputs("restored\n", stderr); });
    OrderlyEndHook older([](int code) { std::fprintf(stderr, "older %d\n", code); });
    { OrderlyEndHook gone([](int) { std::fputs("gone\n", stderr); }); }
    OrderlyEndHook newer([](int code) {
      std::fprintf(stderr, "newer %d\n", code);
      EndProgram(101);  // a failure while putting things in order
    });
    EndProgram(2);
  };
  EXPECT_EXIT(end(), testing::ExitedWithCode(2), "^newer 2\nrestored\n$");
  std::string ran;
  {
    OrderlyEndHook hook([&ran](int) { ran += "hook"; });
    RunProgramEndRestorers();
  }
  EXPECT_EQ(ran, "");
}

TEST(ProgramEndDeathTest, TheExitCodeIsTheLowByteAsDosGaveIt) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // 256 + 101 is 357, and 357 & 0xFF leaves 101.
  EXPECT_EXIT(EndProgram(256 + 101), testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace kavro
