// Both switches are on for the process after the call (in a child, so that
// the test binary itself stays dumpable).
#include "util/core_dumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace kavro {
namespace {

TEST(KeepOutOfCoreDumps, TurnsOffCoreFilesAndDumpsForTheProcess) {
  EXPECT_EXIT(
      {
        const bool ok = KeepOutOfCoreDumps();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        const bool off = ok && core.rlim_cur == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        std::exit(off ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kavro
