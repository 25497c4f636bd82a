// Wiping reaches every byte of a string's buffer, past its length too.
#include "util/wipe.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

TEST(Wipe, ClearsTheWholeBufferOfAString) {
  for (std::size_t length : {std::size_t{10}, std::size_t{100}}) {
    std::string text(length, 'S');
    text.resize(3);  // as after Backspace: the rest stays in the buffer
    const char* buffer = text.data();
    const std::size_t capacity = text.capacity();
    Wipe(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), buffer);  // the same buffer, not a new one
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(buffer[i], '\0') << i;
  }
}

}  // namespace
}  // namespace kavro
