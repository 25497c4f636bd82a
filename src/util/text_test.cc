// Formatting and parsing of texts and numbers, case by case.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kavro {
namespace {

TEST(NumberWithCommas, GroupsOfThreeFromTheRight) {
  struct Case {
    int64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-5, "-5"},
      {-123, "-123"},
      {-1234, "-1,234"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {-123456, "-123,456"},
      {1234567, "1,234,567"},
      {2147483647, "2,147,483,647"},
      {-2147483648LL, "-2,147,483,648"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberWithCommas(c.number), c.text) << c.number;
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
  EXPECT_EQ(FitText("ABC", -1), "");
  EXPECT_EQ(FitText("", 300), std::string(255, ' '));
}

TEST(RepeatText, RepeatsAndCutsAt255) {
  EXPECT_EQ(RepeatText("ab", 3), "ababab");
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(RepeatText("ab", -2), "");
  std::string long_text = RepeatText("wxyz", 100);
  EXPECT_EQ(long_text.size(), 255u);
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
  EXPECT_EQ(UpperCase("\x80\xe9\xff{`"), "\x80\xe9\xff{`");
}

TEST(AddBackslash, AddsTheSeparatorOnce) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/door", "/door/"}, {"/door/", "/door/"}, {"", ""}, {"data", "data/"}};
  for (const Case& c : cases) {
    std::string text = c.in;
    AddBackslash(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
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
  } cases[] = {
      {15, 1, "15.0"},    {15, 0, "15"},       {0.15, 2, "0.15"}, {0.15 * 100, 0, "15"},
      {-1.5, 1, "-1.5"},  {2.5, 0, "3"},       {-2.5, 0, "-3"},   {0.125, 2, "0.13"},
      {1.005, 2, "1.00"},  // 1.005 is stored a little below 1.005
      {0.7, 0, "1"},      {-0.001, 2, "0.00"}, {-0.0, 1, "0.0"},  {123456.789, 1, "123456.8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealToText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(RealToText(1e300, 0).size(), 255u);
  EXPECT_EQ(RealToText(1, 255).size(), 255u);
}

TEST(CleanConfigLine, LeadingBlanksAndComments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  KEY=5 ;comment", "KEY=5"},
      {"  KEY=5 ", "KEY=5 "},  // no ";": trailing blanks stay
      {"\b KEY=1", "KEY=1"},
      {"\tKEY=1", "\tKEY=1"},  // a tab is not a blank here
      {"KEY=5\b \b;x", "KEY=5"},
      {"KEY=5\t;x", "KEY=5\t"},
      {"   ", ""},
      {";only a remark", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    CleanConfigLine(line);
    EXPECT_EQ(line, c.out) << c.in;
  }
}

TEST(StripComment, CutsAtSemicolonAndTrailingBlanks) {
  EXPECT_EQ(StripComment("75;remark"), "75");
  EXPECT_EQ(StripComment("75 \t ;remark"), "75");
  EXPECT_EQ(StripComment("75 "), "75 ");
  EXPECT_EQ(StripComment(" 75"), " 75");
}

TEST(ParseWhole, LikeValOfALongint) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"75", 75},
      {"  75", 75},
      {"+75", 75},
      {"-300", -300},
      {"00000000000075", 75},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"70000", 70000},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"75 ", std::nullopt},
      {"7 5", std::nullopt},
      {"\t75", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"$1F", std::nullopt},
      {"1e3", std::nullopt},
      {"7a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWhole(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseReal, DecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0.15", 0.15},          {".5", 0.5},           {"5.", 5.0},
      {"1e-2", 0.01},          {"2E3", 2000.0},       {"  0.85", 0.85},
      {"+0.5", 0.5},           {"-0.5", -0.5},        {"10", 10.0},
      {"0.15 ", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
      {".", std::nullopt},     {"e5", std::nullopt},  {"1e", std::nullopt},
      {"inf", std::nullopt},   {"nan", std::nullopt}, {"+-1", std::nullopt},
      {"0x10", std::nullopt},  {"1,5", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kavro
