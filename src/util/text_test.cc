// Formatting and parsing of texts and numbers, case by case.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kavro {
namespace {

// Pins the exact results of the text and number helpers, one test for each function. Longer lists
// of cases sit in tables, with SCOPED_TRACE naming the input that failed; short ones compare
// directly. The inputs gather at the edges: the 255 character limit, the ends of the integer
// ranges, halfway values, and blanks or tabs in awkward places. The helpers keep no state, so the
// order of the cases does not matter.
TEST(NumberWithCommas, GroupsOfThreeFromTheRight) {
  struct Case {
    int64_t number;
    const char* text;
  };
  const Case cases[] = {
      {.number = 0, .text = "0"},
      {.number = -5, .text = "-5"},
      {.number = -123, .text = "-123"},
      {.number = -1234, .text = "-1,234"},
      {.number = 999, .text = "999"},
      {.number = 1000, .text = "1,000"},
      {.number = 123456, .text = "123,456"},
      {.number = -123456, .text = "-123,456"},
      {.number = 1234567, .text = "1,234,567"},
      {.number = 2147483647, .text = "2,147,483,647"},
      {.number = -2147483648LL, .text = "-2,147,483,648"},
      {.number = INT64_MIN, .text = "-9,223,372,036,854,775,808"},
  };
  // A comma goes in where the digits left are a multiple of three: 1234567 gets one with six left
  // and one with three left. The sign is added after grouping, so -123456 does not become
  // "-,123,456". INT64_MIN works because its magnitude is taken in unsigned arithmetic.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number);
    EXPECT_EQ(NumberWithCommas(c.number), c.text);
  }
}

TEST(IntToText, PlainDecimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-300), "-300");
  EXPECT_EQ(IntToText(65535), "65535");
  EXPECT_EQ(IntToText(-2147483648LL), "-2147483648");
}

TEST(FitText, CutsOrPadsToWidth) {
  EXPECT_EQ(FitText("ABC", 5), "ABC  ");
  EXPECT_EQ(FitText("ABC", 3), "ABC");
  EXPECT_EQ(FitText("ABC", 2), "AB");
  EXPECT_EQ(FitText("ABC", 0), "");
  // A negative width counts as 0.
  EXPECT_EQ(FitText("ABC", -1), "");
  // The width itself is capped at 255 before padding.
  EXPECT_EQ(FitText("", 300), std::string(255, ' '));
}

TEST(RepeatText, RepeatsAndCutsAt255) {
  EXPECT_EQ(RepeatText("ab", 3), "ababab");
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(RepeatText("ab", -2), "");
  // Repeating stops once 255 is reached: 64 rounds give 256 characters, and the last one is cut.
  std::string long_text = RepeatText("wxyz", 100);
  EXPECT_EQ(long_text.size(), 255u);
  // 248 is 62 times 4, so the tail starts on a "w" and lacks only the final "z".
  EXPECT_EQ(long_text.substr(248), "wxyzwxy");
  EXPECT_EQ(RepeatText("-", 255), std::string(255, '-'));
}

TEST(TwoDigits, PadsOnlyOneCharacter) {
  EXPECT_EQ(TwoDigits("7"), "07");
  EXPECT_EQ(TwoDigits("12"), "12");
  EXPECT_EQ(TwoDigits(""), "");
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abz AZ 09 ,.;"), "ABZ AZ 09 ,.;");
  // The backquote and the brace are the neighbours of "a" and "z" in ASCII; bytes from 0x80 up
  // pass through unchanged.
  EXPECT_EQ(UpperCase("\x80\xe9\xff{`"), "\x80\xe9\xff{`");
}

TEST(AddBackslash, AddsTheSeparatorOnce) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {.in = "/door", .out = "/door/"},
      {.in = "/door/", .out = "/door/"},
      {.in = "", .out = ""},
      {.in = "data", .out = "data/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // AddBackslash edits its argument, so each case works on a copy.
    std::string text = c.in;
    AddBackslash(text);
    EXPECT_EQ(text, c.out);
  }
  // A full text has no room: the separator is appended as character 256 and cut off again.
  std::string full(255, 'd');
  AddBackslash(full);
  EXPECT_EQ(full, std::string(255, 'd'));
}

TEST(CutText, At255) {
  EXPECT_EQ(CutText(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(CutText("short"), "short");
}

TEST(RealToText, NearestValueWithDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {.value = 15, .decimals = 1, .text = "15.0"},
      {.value = 15, .decimals = 0, .text = "15"},
      {.value = 0.15, .decimals = 2, .text = "0.15"},
      {.value = 0.15 * 100, .decimals = 0, .text = "15"},
      {.value = -1.5, .decimals = 1, .text = "-1.5"},
      {.value = 2.5, .decimals = 0, .text = "3"},
      {.value = -2.5, .decimals = 0, .text = "-3"},
      {.value = 0.125, .decimals = 2, .text = "0.13"},
      {.value = 1.005, .decimals = 2, .text = "1.00"},  // 1.005 is stored a little below 1.005
      {.value = 0.7, .decimals = 0, .text = "1"},
      {.value = -0.001, .decimals = 2, .text = "0.00"},
      {.value = -0.0, .decimals = 1, .text = "0.0"},
      {.value = 123456.789, .decimals = 1, .text = "123456.8"},
  };
  // Ties are found by scaling: 2.5 with 0 decimals gives 2.5 * 2 = 5, and 0.125 with 2 decimals
  // gives 0.125 * 8 = 1, both odd whole numbers, so the value is nudged away from zero before
  // formatting. 1.005 * 8 is not whole and rounds as stored. -0.001 first comes out as "-0.00" and
  // then loses its sign.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.decimals);
    EXPECT_EQ(RealToText(c.value, c.decimals), c.text);
  }
  // 1e300 has 301 integer digits, and 1 with 255 decimals takes 257 characters; both are cut.
  EXPECT_EQ(RealToText(1e300, 0).size(), 255u);
  EXPECT_EQ(RealToText(1, 255).size(), 255u);
}

TEST(CleanConfigLine, LeadingBlanksAndComments) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {.in = "  KEY=5 ;comment", .out = "KEY=5"},
      {.in = "  KEY=5 ", .out = "KEY=5 "},  // no ";": trailing blanks stay
      {.in = "\b KEY=1", .out = "KEY=1"},
      {.in = "\tKEY=1", .out = "\tKEY=1"},  // a tab is not a blank here
      {.in = "KEY=5\b \b;x", .out = "KEY=5"},
      {.in = "KEY=5\t;x", .out = "KEY=5\t"},
      {.in = "   ", .out = ""},
      {.in = ";only a remark", .out = ""},
      {.in = "", .out = ""},
  };
  // Only the space and the backspace are blanks here. Those at the end go only when a semicolon
  // was found, and the trimming stops at the first other character, such as a tab.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string line = c.in;
    CleanConfigLine(line);
    EXPECT_EQ(line, c.out);
  }
}

TEST(StripComment, CutsAtSemicolonAndTrailingBlanks) {
  EXPECT_EQ(StripComment("75;remark"), "75");
  // Unlike CleanConfigLine, a tab before the semicolon is dropped too.
  EXPECT_EQ(StripComment("75 \t ;remark"), "75");
  EXPECT_EQ(StripComment("75 "), "75 ");
  EXPECT_EQ(StripComment(" 75"), " 75");
}

TEST(Trimmed, DropsBlanksAndTabsAroundTheTextOnly) {
  EXPECT_EQ(Trimmed(" \t ON \t"), "ON");
  EXPECT_EQ(Trimmed("John  Doe"), "John  Doe");
  EXPECT_EQ(Trimmed(" \t "), "");
  EXPECT_EQ(Trimmed("\r"), "\r") << "line ends are the readers' to take off";
}

TEST(ParseWhole, LikeValOfALongint) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {.text = "75", .value = 75},
      {.text = "  75", .value = 75},
      {.text = "+75", .value = 75},
      {.text = "-300", .value = -300},
      {.text = "00000000000075", .value = 75},
      {.text = "2147483647", .value = 2147483647},
      {.text = "-2147483648", .value = INT32_MIN},
      {.text = "70000", .value = 70000},
      {.text = "2147483648", .value = std::nullopt},
      {.text = "-2147483649", .value = std::nullopt},
      {.text = "99999999999999999999", .value = std::nullopt},
      {.text = "75 ", .value = std::nullopt},
      {.text = "7 5", .value = std::nullopt},
      {.text = "\t75", .value = std::nullopt},
      {.text = "", .value = std::nullopt},
      {.text = "   ", .value = std::nullopt},
      {.text = "-", .value = std::nullopt},
      {.text = "+-5", .value = std::nullopt},
      {.text = "$1F", .value = std::nullopt},
      {.text = "1e3", .value = std::nullopt},
      {.text = "7a", .value = std::nullopt},
  };
  // The loop lets the magnitude reach 2147483648 so that INT32_MIN can be read; the range check
  // after the sign then turns down the positive one. Twenty nines are given up as soon as they
  // pass that limit, long before 64 bits overflow.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ParseWhole(c.text), c.value);
  }
}

TEST(ParseReal, DecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {.text = "0.15", .value = 0.15},
      {.text = ".5", .value = 0.5},
      {.text = "5.", .value = 5.0},
      {.text = "1e-2", .value = 0.01},
      {.text = "2E3", .value = 2000.0},
      {.text = "  0.85", .value = 0.85},
      {.text = "+0.5", .value = 0.5},
      {.text = "-0.5", .value = -0.5},
      {.text = "10", .value = 10.0},
      {.text = "0.15 ", .value = std::nullopt},
      {.text = "abc", .value = std::nullopt},
      {.text = "", .value = std::nullopt},
      {.text = ".", .value = std::nullopt},
      {.text = "e5", .value = std::nullopt},
      {.text = "1e", .value = std::nullopt},
      {.text = "inf", .value = std::nullopt},
      {.text = "nan", .value = std::nullopt},
      {.text = "+-1", .value = std::nullopt},
      {.text = "0x10", .value = std::nullopt},
      {.text = "1,5", .value = std::nullopt},
      {.text = "1e999", .value = std::nullopt},
  };
  // The form is checked by hand first, which stops "inf", "0x10" and "+-1". "1e999" has a valid
  // form and fails only in from_chars, as out of range.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    // Exact comparison works because the parsed text and the literal both give the nearest double.
    EXPECT_EQ(ParseReal(c.text), c.value);
  }
}

}  // namespace
}  // namespace kavro
