// Display-file text in one pass against the text-file driver's own lines:
// for files of line ends, lone CRs, Ctrl-Z, codes and over-long lines, cut
// into blocks anywhere, the caller must get what reading the file line by
// line, substituting each line and ending it with LF CR gives.
#include "term/screen/display_text.h"

#include <gtest/gtest.h>

#include <random>

#include "storage/text_file.h"
#include "testing/temp_dir.h"
#include "util/text.h"

namespace kavro {
namespace {

CallerInfo Caller() {
  CallerInfo c;
  c.GreetingName = "John";
  c.FromText = "Springfield";
  c.TimeLimitMinutes = 60;
  c.Line31Text = "Regular";
  c.Line3Text = "L3";
  c.UserName = "JOHN DOE";
  c.SecurityLevel = 20;
  return c;
}

// The caller's bytes as the file's lines give them, and where each line's
// end is.
std::string ByLines(const TempDir& dir, const std::string& file, const CallerInfo& c,
                    std::vector<size_t>* ends = nullptr) {
  dir.Write("T.ANS", file);
  SharedTextFile text;
  text.AssignShared(dir.File("T.ANS"), FinalLink::kFollowed);
  EXPECT_EQ(text.OpenRead(), 0);
  std::string out, line;
  while (text.ReadLine(line)) {
    for (char ch : line) {
      switch (static_cast<uint8_t>(ch)) {
        case 4: out += c.GreetingName; break;
        case 6: out += c.FromText; break;
        case 17: out += IntToText(c.TimeLimitMinutes); break;
        case 18: out += c.Line31Text; break;
        case 20: out += c.Line3Text; break;
        case 22: out += c.UserName; break;
        case 25: out += IntToText(c.SecurityLevel); break;
        default: out += ch;
      }
    }
    if (ends) ends->push_back(out.size());
    out += "\n\r";
  }
  EXPECT_EQ(text.Close(), 0);
  return out;
}

// The same file through DisplayText, fed in blocks of the sizes given
// (the last size repeats).
std::string InBlocks(const std::string& file, const std::vector<size_t>& sizes, const CallerInfo& c,
                     uint64_t* lines = nullptr, std::vector<size_t>* ends = nullptr) {
  DisplayText text(c);
  std::string out;
  size_t at = 0;
  for (size_t i = 0; at < file.size(); ++i) {
    const size_t n = std::min(sizes[std::min(i, sizes.size() - 1)], file.size() - at);
    if (!text.Feed(std::string_view(file).substr(at, n), out, ends)) break;
    at += n;
  }
  text.Finish(out, ends);
  if (lines) *lines = text.lines();
  return out;
}

TEST(DisplayTextTest, RulesOfTheLines) {
  const CallerInfo c = Caller();
  struct Case {
    const char* what;
    std::string file;
    std::string sent;
  };
  const std::string long_line = std::string(300, 'x');
  const Case cases[] = {
      {"empty file", "", ""},
      {"LF and CR LF end lines", "a\nb\r\nc", "a\n\rb\n\rc\n\r"},
      {"a lone CR is data", "a\rb\r\n\r", "a\rb\n\r\r\n\r"},
      {"an empty line", "\r\n\n", "\n\r\n\r"},
      {"codes become fields", "\x04 \x06 \x11 \x12 \x14 \x16 \x19 \x05",
       "John Springfield 60 Regular L3 JOHN DOE 20 \x05\n\r"},
      {"Ctrl-Z ends the file mid-line", "ab\x1a" "cd\r\n", "ab\n\r"},
      {"Ctrl-Z at a line's start sends no line", "ab\r\n\x1a" "cd", "ab\n\r"},
      {"a CR before Ctrl-Z is data", "ab\r\x1a", "ab\r\n\r"},
      {"a line is cut at 255", long_line + "\r\nz", std::string(255, 'x') + "\n\rz\n\r"},
      {"a code past 255 is dropped", std::string(255, 'x') + "\x16\n", std::string(255, 'x') + "\n\r"},
      {"a code counts as one character",
       std::string(254, 'x') + "\x16y\n", std::string(254, 'x') + "JOHN DOE\n\r"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{64}, size_t{65536}}) {
      EXPECT_EQ(InBlocks(k.file, {block}, c), k.sent) << "blocks of " << block;
    }
  }
}

TEST(DisplayTextTest, AgreesWithTheTextFileDriverForAnyFileCutAnywhere) {
  CallerInfo c = Caller();
  c.FromText = "line\n\rend";  // a field that looks like a line end is not one
  TempDir dir;
  std::mt19937 random(20261222);
  // Mostly text, with every byte the reader treats apart; runs long enough
  // to pass the 255 cut now and then.
  const std::string alphabet = std::string("abcdefgh \x1b[m") + "\r\n\x1a\x04\x06\x11\x12\x14\x16\x19\x05";
  for (int round = 0; round < 300; ++round) {
    std::string file;
    const int pieces = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < pieces; ++i) {
      const char ch = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
      const size_t run = random() % 8 == 0 ? std::uniform_int_distribution<size_t>(1, 400)(random) : 1;
      file.append(ch == '\x1a' ? 1 : run, ch);
    }
    std::vector<size_t> expected_ends;
    const std::string expected = ByLines(dir, file, c, &expected_ends);
    std::vector<size_t> sizes;
    for (int i = 0; i < 8; ++i) sizes.push_back(std::uniform_int_distribution<size_t>(1, 300)(random));
    uint64_t lines = 0;
    std::vector<size_t> ends;
    ASSERT_EQ(InBlocks(file, sizes, c, &lines, &ends), expected) << testing::PrintToString(file);
    EXPECT_EQ(ends, expected_ends);
    EXPECT_EQ(lines, expected_ends.size());
  }
}

}  // namespace
}  // namespace kavro
