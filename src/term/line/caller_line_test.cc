// The caller's line around a raw one: output gathered into one write per
// wait, keys out of the input pipeline, telnet's answers straight out, and
// the character-set probe.
#include "term/line/caller_line.h"

#include <memory>
#include <string>
#include <vector>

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

// The question goes out at once; the first byte of 80h or above waits for
// the answer, and the output follows it.
TEST(CallerLineTest, TheProbeChoosesUtf8AndTheOutputFollows) {
  Rig rig(TelnetUse::kNone);
  std::vector<std::string> notes;
  rig.line->SetNotes([&](const std::string& note) { notes.push_back(note); });
  int blocks = 0;
  rig.line->StartCharsetProbe([&](int ms) {
    ++blocks;
    rig.now += ms > 0 ? 20 : 0;
    rig.raw->Type("\x1b[24;2R");  // the terminal answers during the first wait
  });
  // The question, and the line wiped behind it.
  EXPECT_EQ(rig.raw->TakeSent(), "\r\xC3\xA7\x1b[6n\r\x1b[K");
  EXPECT_TRUE(rig.line->CharsetPending());
  rig.line->Send("Active \xC9\xCD\xBB");
  EXPECT_EQ(blocks, 1);
  EXPECT_FALSE(rig.line->CharsetPending());
  EXPECT_EQ(rig.line->charset(), Charset::kUtf8);
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "Active ╔═╗");
  rig.raw->Type("é\r");
  EXPECT_EQ(rig.Keys(), "\x82\r");
  EXPECT_EQ(notes, std::vector<std::string>{
                       "CL: UTF-8 (the terminal's cursor report)."});
}

// Plain ASCII leaves before the answer time; the first byte of 80h or
// above waits out the half second, then goes as code page 437.
TEST(CallerLineTest, AnUnansweredProbeHoldsOnlyTheFirstHighByteForHalfASecond) {
  Rig rig(TelnetUse::kNone);
  std::vector<std::string> notes;
  rig.line->SetNotes([&](const std::string& note) { notes.push_back(note); });
  int64_t waited = 0;
  std::string sent_before_wait;
  rig.line->StartCharsetProbe([&](int ms) {
    if (waited == 0) sent_before_wait = rig.raw->sent();
    waited += ms;
    rig.now += ms;
  });
  rig.raw->TakeSent();
  rig.line->Send("Active at 14,400 bps.\n\r");
  rig.line->Send("Please wait...");
  EXPECT_EQ(waited, 0);
  rig.line->Send("\xCD\xCD");
  EXPECT_EQ(sent_before_wait, "Active at 14,400 bps.\n\rPlease wait...");
  EXPECT_EQ(waited, CharsetProbe::kAnswerMs);
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "Active at 14,400 bps.\n\rPlease wait...\xCD\xCD");
  EXPECT_EQ(notes, std::vector<std::string>{
                       "CL: Code page 437 (no cursor report in half a second)."});
}

// A report that comes after the answer time (a line-mode client sends it
// with the caller's next line) is taken out of the input and switches the
// output from then on.
TEST(CallerLineTest, ALateReportSwitchesTheOutputFromTheNextScreenOn) {
  Rig rig(TelnetUse::kNone);
  std::vector<std::string> notes;
  rig.line->SetNotes([&](const std::string& note) { notes.push_back(note); });
  rig.line->StartCharsetProbe([&](int ms) { rig.now += ms; });
  rig.line->Send("\xCD");
  rig.line->Flush();
  rig.raw->TakeSent();
  rig.now += 30'000;
  rig.raw->Type("\x1b[3;2Rq\r\n");
  EXPECT_EQ(rig.Keys(), "q\r");
  EXPECT_EQ(rig.line->charset(), Charset::kUtf8);
  rig.line->Send("\xCD");
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "═");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1], "CL: UTF-8 from the next screen on (the terminal's cursor report came late).");
}

// A telnet client's environment naming UTF-8 decides when the terminal
// never answers; a passive line learns it once the client negotiates.
TEST(CallerLineTest, AnEnvironmentNamingUtf8DecidesWithoutAReport) {
  Rig rig(TelnetUse::kPassive);
  std::vector<std::string> notes;
  rig.line->SetNotes([&](const std::string& note) { notes.push_back(note); });
  rig.line->StartCharsetProbe([&](int ms) { rig.now += ms; });
  EXPECT_EQ(rig.raw->TakeSent(), "\r\xC3\xA7\x1b[6n\r\x1b[K");  // no offers yet
  rig.raw->Type("\xFF\xFB\x27"s);  // WILL NEW-ENVIRON
  EXPECT_FALSE(rig.line->HasInput());
  const std::string answers = rig.raw->TakeSent();
  EXPECT_NE(answers.find("\xFF\xFA\x27\x01\xFF\xF0"s), std::string::npos);  // SEND
  rig.raw->Type("\xFF\xFA\x27\x00\x00USER\x01guest\x03LANG\x01" "C.UTF-8\xFF\xF0"s);
  rig.line->Send("\xCD");
  EXPECT_EQ(rig.line->charset(), Charset::kUtf8);
  rig.line->Flush();
  EXPECT_EQ(rig.raw->TakeSent(), "═");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "CL: Telnet active from here on (the client negotiated).");
  EXPECT_EQ(notes[1],
            "CL: UTF-8 (no cursor report in half a second; the client's environment has "
            "LANG=C.UTF-8).");
}

TEST(CallerLineTest, AHungUpLineEndsTheWaitForTheProbe) {
  Rig rig(TelnetUse::kNone);
  int blocks = 0;
  rig.line->StartCharsetProbe([&](int) { ++blocks; });
  rig.raw->HangUp();
  rig.line->Send("\xCD");
  EXPECT_EQ(blocks, 0);
  EXPECT_FALSE(rig.line->CharsetPending());
  EXPECT_FALSE(rig.line->Carrier());
}

// The line reads no more than the keys' queue can hold, however much the
// caller sends; what is left waits at the raw line, and nothing is lost.
TEST(CallerLineTest, InputIsReadOnlyAsFarAsTheKeysHaveRoom) {
  Rig rig(TelnetUse::kActive);
  rig.raw->TakeSent();
  std::string paste;
  for (size_t i = 0; i < 3 * CallerKeys::kCapacity; ++i) paste += static_cast<char>('a' + i % 26);
  rig.raw->Type(paste);
  EXPECT_TRUE(rig.line->HasInput());
  EXPECT_GE(rig.raw->unread(), paste.size() - CallerKeys::kCapacity);
  EXPECT_EQ(rig.Keys(), paste);
}

// Each key knows how long after the one before it it came: keys of one
// read come together.
TEST(CallerLineTest, TheGapBetweenKeysIsMeasuredFromTheirReads) {
  Rig rig(TelnetUse::kNone);
  rig.now = 1000;
  rig.raw->Type("n\r\n");
  uint8_t byte = 0;
  ASSERT_TRUE(rig.line->Receive(byte));
  EXPECT_EQ(byte, 'n');
  EXPECT_FALSE(rig.line->GapBeforeLastKeyMs().has_value());
  ASSERT_TRUE(rig.line->Receive(byte));
  EXPECT_EQ(byte, '\r');
  EXPECT_EQ(rig.line->GapBeforeLastKeyMs(), 0);
  rig.now = 1080;
  rig.raw->Type("y");
  ASSERT_TRUE(rig.line->Receive(byte));
  EXPECT_EQ(rig.line->GapBeforeLastKeyMs(), 80);
}

// A UTF-8 character whose bytes come in two reads is one key.
TEST(CallerLineTest, AUtf8CharacterSplitAcrossReadsArrivesWhole) {
  Rig rig(TelnetUse::kActive);
  rig.line->UseCharset(Charset::kUtf8);
  rig.raw->Type("\xC3"s);
  EXPECT_FALSE(rig.line->HasInput());
  rig.raw->Type("\xA9x"s);
  EXPECT_EQ(rig.Keys(), "\x82x");
}

}  // namespace
}  // namespace kavro
