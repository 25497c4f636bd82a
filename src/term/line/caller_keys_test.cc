// The caller's keys: every Enter is one key, escape sequences are one key,
// and a lone ESC waits for its delay and no longer.
#include "term/line/caller_keys.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::string_literals;

// Keys written as text: a plain key as itself, Enter as "<CR>", the ESC
// key as "<ESC>", a sequence as "{" and its bytes after the ESC "}".
std::string Keys(CallerKeys& keys) {
  std::string out;
  CallerKey key;
  while (keys.Take(key)) {
    if (key.is_sequence) {
      out += "{" + key.sequence.substr(1) + "}";
    } else if (key.byte == 13) {
      out += "<CR>";
    } else if (key.byte == 27) {
      out += "<ESC>";
    } else {
      out += static_cast<char>(key.byte);
    }
  }
  return out;
}

struct Piece {
  std::string bytes;
  int64_t at_ms = 0;
};

struct KeyCase {
  const char* name;
  std::vector<Piece> pieces;  // each fed at its time, then a Tick at that time
  std::string keys;
};

TEST(CallerKeysTest, EnterCursorKeysAndEscape) {
  const KeyCase cases[] = {
      {.name = "CR", .pieces = {{"5\r"}}, .keys = "5<CR>"},
      {.name = "CR LF", .pieces = {{"5\r\n"}}, .keys = "5<CR>"},
      {.name = "CR NUL", .pieces = {{"5\r\0"s}}, .keys = "5<CR>"},
      {.name = "a lone LF", .pieces = {{"5\n"}}, .keys = "5<CR>"},
      {.name = "two Enters in a row, each CR LF", .pieces = {{"\r\n\r\n"}}, .keys = "<CR><CR>"},
      {.name = "LF LF is two Enters", .pieces = {{"\n\n"}}, .keys = "<CR><CR>"},
      {.name = "the LF of a CR LF that arrives much later",
       .pieces = {{"T\r", 0}, {"\n", 5000}, {"D", 5001}}, .keys = "T<CR>D"},
      {.name = "a NUL on its own is a key", .pieces = {{"\0"s}}, .keys = "\0"s},
      {.name = "cursor keys", .pieces = {{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, .keys = "{[A}{[B}{[C}{[D}"},
      {.name = "application cursor keys", .pieces = {{"\x1bOA\x1bOP"}}, .keys = "{OA}{OP}"},
      {.name = "parameters", .pieces = {{"\x1b[1;5A\x1b[15~x"}}, .keys = "{[1;5A}{[15~}x"},
      {.name = "a sequence split across reads",
       .pieces = {{"\x1b", 0}, {"[", 40}, {"B", 80}}, .keys = "{[B}"},
      {.name = "a lone ESC after the delay",
       .pieces = {{"\x1b", 0}, {"", CallerKeys::kEscapeDelayMs}}, .keys = "<ESC>"},
      {.name = "an ESC is held until the delay has passed",
       .pieces = {{"\x1b", 0}, {"", CallerKeys::kEscapeDelayMs - 1}}, .keys = ""},
      {.name = "ESC then a letter is the ESC key and the letter",
       .pieces = {{"\x1bx"}}, .keys = "<ESC>x"},
      {.name = "ESC ESC", .pieces = {{"\x1b\x1b", 0}, {"", 1000}}, .keys = "<ESC><ESC>"},
      {.name = "an unfinished sequence times out as a sequence, its letters not taken",
       .pieces = {{"\x1b[1;", 0}, {"", 1000}, {"N", 1001}}, .keys = "{[1;}N"},
      {.name = "a control byte breaks a sequence and counts on its own",
       .pieces = {{"\x1b[2\r"}}, .keys = "{[2}<CR>"},
      {.name = "an overlong sequence is still one key",
       .pieces = {{"\x1b[" + std::string(100, '1') + "Az"}}, .keys = "{[" + std::string(14, '1') + "}z"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallerKeys keys;
    for (const Piece& piece : c.pieces) {
      for (char byte : piece.bytes) keys.Feed(static_cast<uint8_t>(byte), piece.at_ms);
      keys.Tick(piece.at_ms);
    }
    EXPECT_EQ(Keys(keys), c.keys);
  }
}

TEST(CallerKeysTest, DueSaysWhenTheHeldEscapeBecomesAKey) {
  CallerKeys keys;
  EXPECT_FALSE(keys.Due());
  keys.Feed(27, 1000);
  ASSERT_TRUE(keys.Due());
  EXPECT_EQ(*keys.Due(), 1000 + CallerKeys::kEscapeDelayMs);
  keys.Feed('[', 1010);
  keys.Feed('A', 1020);
  EXPECT_FALSE(keys.Due());
  EXPECT_TRUE(keys.Ready());
}

TEST(CallerKeysTest, ResetForgetsAHalfReadSequenceAndAPendingLf) {
  CallerKeys keys;
  keys.Feed('\r', 0);
  keys.Feed(27, 0);
  keys.Feed('[', 0);
  keys.Reset();
  keys.Feed('\n', 1);
  keys.Feed('A', 1);
  EXPECT_EQ(Keys(keys), "<CR><CR>A");
}

// Whatever arrives, every byte outside a sequence or an Enter pair is a key
// of its own and nothing is held for longer than a sequence's bound.
TEST(CallerKeysTest, RandomBytesGiveBoundedKeys) {
  std::mt19937 random(27);
  for (int round = 0; round < 500; ++round) {
    CallerKeys keys;
    size_t fed = 0;
    size_t taken = 0;
    for (int i = 0; i < 200; ++i) {
      const int pick = static_cast<int>(random() % 6);
      const uint8_t byte = pick == 0 ? 27 : pick == 1 ? '[' : pick == 2 ? 13 : random() % 256;
      keys.Feed(byte, i * 10);
      ++fed;
      CallerKey key;
      while (keys.Take(key)) {
        ++taken;
        ASSERT_LE(key.sequence.size(), CallerKeys::kMaxSequence);
        ASSERT_EQ(key.is_sequence, !key.sequence.empty());
      }
    }
    keys.Tick(1'000'000);
    CallerKey key;
    while (keys.Take(key)) ++taken;
    EXPECT_FALSE(keys.Due());
    EXPECT_LE(taken, fed);
  }
}

}  // namespace
}  // namespace kavro
