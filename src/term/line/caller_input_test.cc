// Raw line bytes become the caller's keys, whatever the line carries.
#include "term/line/caller_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::string_literals;

// The keys as text: a sequence as "<seq>", every other key as its byte.
std::string Keys(CallerInput& input) {
  std::string out;
  CallerKey key;
  while (input.Take(key)) out += key.is_sequence ? "<seq>"s : std::string(1, static_cast<char>(key.byte));
  return out;
}

TEST(CallerInputTest, EachLineKindGivesTheSameKeys) {
  const struct {
    const char* name;
    TelnetUse telnet;
    std::string raw;
    std::string keys;
  } cases[] = {
      {"telnet: options out, CR NUL and CR LF one Enter each", TelnetUse::kActive,
       "\xFF\xFD\x01\xFF\xFB\x18t\r\0" "5\r\n\x1b[Bq"s, "t\r5\r<seq>q"},
      {"a silent codec takes commands out as well", TelnetUse::kPassive,
       "\xFF\xFD\x03n\xFF\xFF\n"s, "n\xFF\r"},
      {"no telnet: every byte is the caller's", TelnetUse::kNone,
       "\xFF\xFD\x01\x7F\r\n"s, "\xFF\xFD\x01\b\r"},
      {"Delete is Backspace after telnet", TelnetUse::kActive, "12\x7F" "3\r\0"s, "12\b3\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallerInput input(c.telnet);
    input.Open();
    input.Feed(c.raw, 0);
    EXPECT_EQ(Keys(input), c.keys);
  }
}

TEST(CallerInputTest, TelnetAnswersAreGatheredForTheLine) {
  CallerInput active(TelnetUse::kActive);
  EXPECT_FALSE(active.Open().empty());
  active.Feed("\xFF\xFD\x18"s, 0);  // DO TERMINAL-TYPE: the door does not
  EXPECT_EQ(active.TakeReplies(), "\xFF\xFC\x18"s);
  EXPECT_EQ(active.TakeReplies(), "");
  ASSERT_NE(active.telnet(), nullptr);

  CallerInput passive(TelnetUse::kPassive);
  EXPECT_EQ(passive.Open(), "");
  passive.Feed("\xFF\xFB\x1F"s, 0);  // the client's first negotiation wakes the door
  const std::string replies = passive.TakeReplies();
  EXPECT_NE(replies.find("\xFF\xFB\x01"s), std::string::npos);  // WILL ECHO
  EXPECT_TRUE(passive.telnet()->active());

  CallerInput none(TelnetUse::kNone);
  EXPECT_EQ(none.Open(), "");
  none.Feed("\xFF\xFD\x18"s, 0);
  EXPECT_EQ(none.TakeReplies(), "");
  EXPECT_EQ(none.telnet(), nullptr);
}

TEST(CallerInputTest, TheProbesReportNeverBecomesKeysEvenSplitByTelnet) {
  CallerInput input(TelnetUse::kActive);
  input.Open();
  EXPECT_EQ(input.StartProbe(1000), "\r\xC3\xA7\x1b[6n"s);
  EXPECT_EQ(input.ProbeResult(), std::nullopt);
  input.Feed("a\x1b[1\xFF\xF1;2Rb"s, 1040);  // a NOP inside the report
  EXPECT_EQ(Keys(input), "ab");
  EXPECT_EQ(input.ProbeResult(), Charset::kUtf8);
}

TEST(CallerInputTest, AnUnansweredProbeDecidesOnTimeAndHandsBackTheCallersEsc) {
  CallerInput input(TelnetUse::kNone);
  input.StartProbe(0);
  EXPECT_EQ(input.Due(), CharsetProbe::kAnswerMs);
  input.Feed("\x1b", 100);
  // The probe holds the ESC for its hold time, then the keys hold it for
  // theirs: after both it is the ESC key.
  for (int64_t now = 100; now <= 1000; now += 10) {
    if (input.Due() && *input.Due() <= now) input.Tick(now);
  }
  EXPECT_EQ(input.ProbeResult(), Charset::kCp437);
  EXPECT_EQ(Keys(input), "\x1b");
}

TEST(CallerInputTest, AUtf8TerminalsTypingComesInAsCodePage437) {
  CallerInput input(TelnetUse::kActive);
  input.Open();
  input.SetCharset(Charset::kUtf8);
  input.Feed("é"s + "\xE2\x82\xAC" + "£\r\0"s, 0);  // the euro sign has no byte: dropped
  EXPECT_EQ(Keys(input), "\x82\x9C\r");
  input.SetCharset(Charset::kCp437);
  input.Feed("\x82", 0);
  EXPECT_EQ(Keys(input), "\x82");
}

}  // namespace
}  // namespace kavro
