// The visit's tick: none in force gives 0; hooks nest, the newest in
// force, the one before back when it goes.
#include "util/wait_tick.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(WaitTickTest, TheNewestHookIsInForceAndTheOneBeforeComesBack) {
  EXPECT_EQ(WhileWaiting(), 0);
  {
    const WaitTickHook outer([] { return 101; });
    EXPECT_EQ(WhileWaiting(), 101);
    {
      const WaitTickHook inner([] { return 5; });
      EXPECT_EQ(WhileWaiting(), 5);
    }
    EXPECT_EQ(WhileWaiting(), 101);
  }
  EXPECT_EQ(WhileWaiting(), 0);
}

}  // namespace
}  // namespace kavro
