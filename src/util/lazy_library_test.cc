// Libraries loaded at first use: one that is there gives working functions;
// a missing file or a missing function leaves nothing usable and names the
// cause, and a failed load stays failed.
#include "util/lazy_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kavro {
namespace {

TEST(LazyLibraryTest, GivesTheFunctionsOfALibraryThatIsThere) {
  LazyLibrary library("libc.so.6", {"strlen", "memcmp"});
  ASSERT_TRUE(library.Load());
  EXPECT_TRUE(library.Error().empty());
  auto* length = reinterpret_cast<decltype(&std::strlen)>(library.Symbol(0));
  EXPECT_EQ(length("KAVRO"), 5u);
  EXPECT_NE(library.Symbol(1), nullptr);
  EXPECT_TRUE(library.Load());
}

TEST(LazyLibraryTest, AMissingFileOrFunctionFailsAndSaysWhy) {
  struct Case {
    const char* file;
    const char* symbol;
    const char* named;  // what the sysop's line must name
  };
  for (const Case& c : {Case{"libkavro-not-there.so.9", "strlen", "libkavro-not-there.so.9"},
                        Case{"libc.so.6", "kavro_no_such_function", "kavro_no_such_function"}}) {
    SCOPED_TRACE(c.file);
    LazyLibrary library(c.file, {"strlen", c.symbol});
    EXPECT_FALSE(library.Load());
    EXPECT_EQ(library.Error().rfind(std::string("cannot load ") + c.file + ": ", 0), 0u)
        << library.Error();
    EXPECT_NE(library.Error().find(c.named), std::string::npos) << library.Error();
    EXPECT_EQ(library.Symbol(0), nullptr);
    EXPECT_FALSE(library.Load());
  }
}

}  // namespace
}  // namespace kavro
