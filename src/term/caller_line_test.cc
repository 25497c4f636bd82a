// The caller's line around a raw one: output gathered into one write per
// wait, keys out of the input pipeline, telnet's answers straight out, and
// the character-set probe.
#include "term/caller_line.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/fake_line.h"

namespace kavro {
namespace {

using namespace std::string_literals;

struct Rig {
  explicit Rig(TelnetUse telnet) {
    auto fake = std::make_unique<FakeLine>();
    raw = fake.get();
    line = std::make_unique<CallerLine>(std::move(fake), telnet, [this] { return now; });
  }
  std::string Keys() {
    std::string out;
    uint8_t byte = 0;
    while (line->Receive(byte)) out += static_cast<char>(byte);
    return out;
  }
  int64_t now = 0;
  FakeLine* raw = nullptr;
  std::unique_ptr<CallerLine> line;
};

TEST(CallerLineTest, AScreenLeavesInOneWriteWhenTheDoorLooksForInput) {
  Rig rig(TelnetUse::kNone);
  EXPECT_EQ(rig.raw->writes(), 0);  // no telnet: no offers
  for (const char* part : {"\x1b[2J", "\x1b[1;33m", "MAIN MENU", " >", "\n\r"})
    EXPECT_TRUE(rig.line->Send(part));
  EXPECT_EQ(rig.raw->writes(), 0);
  EXPECT_FALSE(rig.line->HasInput());
  EXPECT_EQ(rig.raw->writes(), 1);
  EXPECT_EQ(rig.raw->sent(), "\x1b[2J\x1b[H\x1b[1;33mMAIN MENU >\n\r");
  EXPECT_FALSE(rig.line->HasInput());  // nothing more gathered: no empty write
  EXPECT_EQ(rig.raw->writes(), 1);
  rig.line->Send("bye");
  rig.line->Close();
  EXPECT_EQ(rig.raw->sent().substr(rig.raw->sent().size() - 3), "bye");
  EXPECT_TRUE(rig.raw->closed());
  EXPECT_FALSE(rig.line->Send("late"));
}

TEST(CallerLineTest, KeysComeOutWholeAndSequencesAsOneKeyNoPromptTakes) {
  Rig rig(TelnetUse::kActive);
  rig.raw->TakeSent();
  rig.raw->Type("\xFF\xFD\x01t\r\0" "5\r\n\x1b[B\x7F\n"s);
  EXPECT_TRUE(rig.line->HasInput());
  EXPECT_EQ(rig.Keys(), "t\r5\r"s + static_cast<char>(CallerLine::kSequenceKey) + "\b\r");
}

TEST(CallerLineTest, ALoneEscIsAKeyOnceItsDelayHasPassed) {
  Rig rig(TelnetUse::kNone);
  rig.raw->Type("\x1b");
  EXPECT_FALSE(rig.line->HasInput());
  ASSERT_TRUE(rig.line->Due().has_value());
  rig.now = *rig.line->Due();
  EXPECT_TRUE(rig.line->HasInput());
  EXPECT_EQ(rig.Keys(), "\x1b");
}

// A wait ends when the held ESC becomes a key, not at the next second.
TEST(CallerLineTest, AWaitIsCappedAtWhenTheHeldEscBecomesAKey) {
  Rig rig(TelnetUse::kNone);
  EXPECT_EQ(CapWaitForLine(rig.line.get(), 1000), 1000);  // nothing waits on time
  rig.now = 100;
  rig.raw->Type("\x1b");
  EXPECT_FALSE(rig.line->HasInput());
  ASSERT_TRUE(rig.line->Due().has_value());
  const int left = static_cast<int>(*rig.line->Due() - rig.now);
  EXPECT_GT(left, 0);
  EXPECT_EQ(CapWaitForLine(rig.line.get(), 1000), left);
  EXPECT_EQ(CapWaitForLine(rig.line.get(), left - 1), left - 1);
  EXPECT_EQ(CapWaitForLine(rig.line.get(), -1), left);
  rig.now += left + 5;
  EXPECT_EQ(CapWaitForLine(rig.line.get(), 1000), 0);
  // A line that is no caller's line is never capped.
  FakeLine plain;
  EXPECT_EQ(CapWaitForLine(&plain, 1000), 1000);
}

TEST(CallerLineTest, FlushSendsWhatIsGatheredInOneWrite) {
  Rig rig(TelnetUse::kNone);
  rig.line->Send("reel 1 ");
  rig.line->Send("[BAR]");
  EXPECT_EQ(rig.raw->writes(), 0);
  EXPECT_TRUE(rig.line->Flush());
  EXPECT_EQ(rig.raw->writes(), 1);
  EXPECT_EQ(rig.raw->sent(), "reel 1 [BAR]");
}

TEST(CallerLineTest, TheProgramEndFlushLeavesAGoneLineAlone) {
  std::function<void()> flush;
  {
    Rig rig(TelnetUse::kNone);
    flush = rig.line->FlushIfAlive();
    rig.line->Send("Creating new account");
    flush();
    EXPECT_EQ(rig.raw->sent(), "Creating new account");
  }
  flush();  // the line is gone: nothing to do, nothing touched
}

TEST(CallerLineTest, TelnetOffersAndAnswersGoOutAsCommandsAndDataIsEscaped) {
  Rig rig(TelnetUse::kActive);
  const std::string offers = rig.raw->TakeSent();
  EXPECT_NE(offers.find("\xFF\xFB\x01"s), std::string::npos);  // WILL ECHO
  rig.line->Send("\xFF news\n\r");
  rig.raw->Type("\xFF\xFD\x18"s);  // DO TERMINAL-TYPE: refused
  EXPECT_FALSE(rig.line->HasInput());
  // The gathered data first, escaped; then the answer, not escaped.
  EXPECT_EQ(rig.raw->sent(), "\xFF\xFF news\n\r\0\xFF\xFC\x18"s);
}

TEST(CallerLineTest, TheProbeChoosesUtf8AndTheOutputFollows) {
  Rig rig(TelnetUse::kNone);
  int blocks = 0;
  const Charset got = rig.line->ProbeCharset([&](int ms) {
    ++blocks;
    rig.now += ms > 0 ? 20 : 0;
    rig.raw->Type("\x1b[24;2R");  // the terminal answers during the first wait
  });
  EXPECT_EQ(got, Charset::kUtf8);
  EXPECT_EQ(blocks, 1);
  // The question, and the line wiped once it is answered.
  EXPECT_EQ(rig.raw->TakeSent(), "\r\xC3\xA7\x1b[6n\r\x1b[K");
  rig.line->Send("\xC9\xCD\xBB");
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "╔═╗");
  rig.raw->Type("é\r");
  EXPECT_EQ(rig.Keys(), "\x82\r");
}

TEST(CallerLineTest, AnUnansweredProbeGivesCodePage437AfterHalfASecond) {
  Rig rig(TelnetUse::kNone);
  int64_t waited = 0;
  const Charset got = rig.line->ProbeCharset([&](int ms) {
    waited += ms;
    rig.now += ms;
  });
  EXPECT_EQ(got, Charset::kCp437);
  EXPECT_EQ(waited, CharsetProbe::kAnswerMs);
  EXPECT_EQ(rig.raw->TakeSent(), "\r\xC3\xA7\x1b[6n\r\x1b[K");
  rig.line->Send("\xCD");
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "\xCD");
  // A late answer is still eaten.
  rig.raw->Type("\x1b[1;2Rq");
  EXPECT_EQ(rig.Keys(), "q");
}

TEST(CallerLineTest, AHungUpLineEndsTheProbe) {
  Rig rig(TelnetUse::kNone);
  rig.raw->HangUp();
  int blocks = 0;
  EXPECT_EQ(rig.line->ProbeCharset([&](int) { ++blocks; }), Charset::kCp437);
  EXPECT_EQ(blocks, 0);
  EXPECT_FALSE(rig.line->Carrier());
}

}  // namespace
}  // namespace kavro
