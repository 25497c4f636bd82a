// The system's answers: commands run with their output caught and are
// killed at their deadline, whether they go on writing or go quiet; a
// program that is not there is said so; running programs are found by name.
#include "seams/file_system_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace kavro {
namespace {

using Clock = std::chrono::steady_clock;

// Checks the probe against the running Linux system, with no fakes. Two tests run /bin/sh scripts
// through Run and compare the result's flags, exit code and output; the third asks about the
// test's own process and /proc, whose answers are known beforehand.
long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(SystemFileSystemProbe, RunsTheFirstProgramThereAndCatchesItsOutputAndExitCode) {
  SystemFileSystemProbe probe;
  // The missing first path must be passed over, and the script's stderr text must land in the same
  // output as its stdout text.
  CommandResult got = probe.Run({"/nonexistent/gluster", "/bin/sh"},
                                {"-c", "echo \"$PATH $LC_ALL\"; echo to-stderr >&2; exit 3"}, 5000);
  EXPECT_TRUE(got.ran);
  EXPECT_FALSE(got.timed_out);
  EXPECT_EQ(got.exit_code, 3);
  EXPECT_EQ(got.output, "/usr/sbin:/usr/bin:/sbin:/bin C\nto-stderr\n");
  EXPECT_FALSE(probe.Run({"/nonexistent/gluster"}, {}, 5000).ran);
}

TEST(SystemFileSystemProbe, ACommandPastItsDeadlineIsKilledWhetherOrNotItKeepsItsOutputOpen) {
  SystemFileSystemProbe probe;
  // The second script points both its outputs at /dev/null, so end of output comes early while the
  // shell lives on; waiting for that alone would overrun the deadline.
  for (const char* script : {"echo started; sleep 20", "exec > /dev/null 2>&1; sleep 20"}) {
    SCOPED_TRACE(script);
    const auto start = Clock::now();
    CommandResult got = probe.Run({"/bin/sh"}, {"-c", script}, 300);
    EXPECT_TRUE(got.ran);
    EXPECT_TRUE(got.timed_out);
    EXPECT_EQ(got.exit_code, -1);
    EXPECT_LT(MsSince(start), 5000);
    // Ten milliseconds of slack are allowed below the 300 asked for.
    EXPECT_GE(MsSince(start), 290);
  }
}

TEST(SystemFileSystemProbe, FindsRunningProgramsByNameAndTellsAPathsFileSystem) {
  SystemFileSystemProbe probe;
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string exe(self, static_cast<std::size_t>(n));
  const std::string name = exe.substr(exe.rfind('/') + 1);
  bool found = false;
  for (const std::vector<std::string>& argv : probe.CommandLines(name)) found = found || !argv.empty();
  EXPECT_TRUE(found) << name;
  EXPECT_TRUE(probe.CommandLines("no-such-program-here").empty());
  EXPECT_EQ(probe.RealPath("/proc/self/.."), "/proc");
  EXPECT_FALSE(probe.RealPath("/nonexistent/dir").has_value());
  EXPECT_EQ(probe.FileSystemType("/proc"), 0x9FA0u);  // PROC_SUPER_MAGIC
  EXPECT_NE(probe.MountInfo().find(" / / "), std::string::npos);
}

}  // namespace
}  // namespace kavro
