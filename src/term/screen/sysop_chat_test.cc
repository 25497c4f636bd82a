// The sysop's chat with the caller: both sides in their colours, the line
// wrapping at the last space, and how a chat ends.
#include "term/screen/sysop_keys.h"
#include "term/screen/wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/screen/output.h"
#include "testing/sysop_fixture.h"
#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

class ChatTest : public SysopConsoleTest {
 protected:
  void SetUp() override {
    SysopConsoleTest::SetUp();
    SendText(v.term, "Your choice: ");
    t.line->TakeSent();
  }
  // What the caller received after the chat's opening lines.
  std::string ChatBody() {
    const std::string sent = WithoutColours(t.line->sent());
    const std::string opening = "\n\r\n\rEntering Chat Mode...\n\rHit Ctrl-X to exit.\n\r";
    EXPECT_EQ(sent.substr(0, opening.size()), opening);
    return sent.substr(opening.size());
  }
};

TEST_F(ChatTest, BothSidesTypeInTheirColoursUntilCtrlX) {
  t.console.PressKeys("Hi");
  t.line->Type("yo\r\x18");
  SysopChat(v.term);
  EXPECT_EQ(t.line->sent(), "\n\r\n\r" + kLightGreen + "Entering Chat Mode...\n\r" +
                                "Hit Ctrl-X to exit.\n\r" + kWhite + kWhite + "H" + kWhite + "i" +
                                kLightCyan + "y" + kLightCyan + "o" + kLightCyan + "\n\r" +
                                kLightCyan + kWhite + "Thanks for the Chat!\n\r" +
                                "\n\rYour choice: ");
  EXPECT_FALSE(v.term.InChat);
  EXPECT_EQ(v.term.out.LastOutputLine, "Your choice: ");
}

TEST_F(ChatTest, TheSysopEndsTheChatWithCtrlX) {
  t.console.PressKeys("ok\x18");
  t.line->Type("late");
  SysopChat(v.term);
  EXPECT_EQ(ChatBody(), "okThanks for the Chat!\n\r\n\rYour choice: ");
  EXPECT_TRUE(t.line->HasInput());  // the caller's keys wait for the next prompt
}

struct WrapCase {
  const char* name;
  std::string typed;
  std::string shown;
};

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, LongLinesBreakAtTheLastSpace) {
  t.line->Type(GetParam().typed + "\x18");
  SysopChat(v.term);
  EXPECT_EQ(ChatBody(), GetParam().shown + "Thanks for the Chat!\n\r\n\rYour choice: ");
}

const std::string kSeventy(70, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, ChatWrapTest,
    ::testing::Values(
        // 80 letters: the break comes after the 76th, and nothing is carried.
        WrapCase{.name = "NoSpace",
                 .typed = std::string(80, 'b'),
                 .shown = std::string(76, 'b') + "\n\r" + std::string(4, 'b')},
        // The five-letter word after the last space moves with the new letter.
        WrapCase{.name = "WordCarried",
                 .typed = kSeventy + " WORLD" + "X",
                 .shown = kSeventy + " WORLD" + "\b \b\b \b\b \b\b \b\b \b" + "\n\r" + "WORLDX"},
        // A line ending in its space starts the new line empty.
        WrapCase{.name = "SpaceLast",
                 .typed = std::string(75, 'c') + " " + "d",
                 .shown = std::string(75, 'c') + " " + "\n\r" + "d"},
        // 76 characters stay on one line; Enter starts a fresh one.
        WrapCase{.name = "ExactlySeventySix",
                 .typed = std::string(76, 'e') + "\r" + "f",
                 .shown = std::string(76, 'e') + "\n\r" + "f"},
        WrapCase{.name = "Backspace",
                 .typed = std::string("ab\bc\b\b\bd"),
                 .shown = "ab\b \bc\b \b\b \bd"},
        WrapCase{
            .name = "ControlKeysIgnored", .typed = std::string("a\x01\x1b\tb"), .shown = "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatTest, TheCarriedWordIsErasedFromTheLocalScreen) {
  t.line->Type(kSeventy + " WORLDX\x18");
  screen().ClearWindow();
  SysopChat(v.term);
  // Rows: two blank, two opening lines, the first chat line, the second.
  EXPECT_EQ(RowOf(screen(), 5), kSeventy);
  EXPECT_EQ(RowOf(screen(), 6), "WORLDXThanks for the Chat!");
}

TEST_F(ChatTest, AltCDuringTheChatIsIgnored) {
  t.console.PressKeys("a");
  t.console.PressExtended(0x2E);
  t.console.PressKeys("b\x18");
  SysopChat(v.term);
  EXPECT_EQ(CountOf(t.line->sent(), "Entering Chat Mode..."), 1);
  EXPECT_EQ(CountOf(t.line->sent(), "Thanks for the Chat!"), 1);
  EXPECT_EQ(ChatBody(), "abThanks for the Chat!\n\r\n\rYour choice: ");
}

TEST_F(ChatTest, AltCStartsTheChatFromAPrompt) {
  t.console.PressExtended(0x2E);
  t.line->Type("\x18");
  EXPECT_EQ(GetKey(v.term), 0);
  EXPECT_EQ(ChatBody(), "Thanks for the Chat!\n\r\n\rYour choice: ");
}

TEST_F(ChatTest, AHangUpEndsTheChat) {
  t.line->Type("bye");
  t.line->HangUp();
  SysopChat(v.term);
  EXPECT_TRUE(v.term.ExitNow);
  EXPECT_FALSE(v.term.InChat);
  EXPECT_EQ(t.console.local_lines(), std::vector<std::string>{"[USER HUNG-UP]"});
  // The key already waiting is still shown; then the chat closes on the
  // sysop's screen.
  bool thanked = false;
  for (int row = 1; row <= Screen::kRows; ++row)
    thanked = thanked || RowOf(screen(), row) == "bThanks for the Chat!";
  EXPECT_TRUE(thanked);
}

// A caller whose keys arrive only from a given time of day on.
class LateLine : public FakeLine {
 public:
  LateLine(const Clock& clock, int32_t from) : clock_(clock), from_(from) {}
  bool HasInput() override { return SecondsOfDay(clock_) >= from_ && FakeLine::HasInput(); }
  bool Receive(uint8_t& byte) override { return HasInput() && FakeLine::Receive(byte); }

 private:
  const Clock& clock_;
  int32_t from_;
};

TEST_F(ChatTest, TheChatWaitsOutSilenceAndLowTime) {
  // Ten minutes without a key, and the allowance runs out meanwhile: the
  // chat goes on, waiting a second at a time.
  v.caller.TimeLimitMinutes = 10;
  ResetTimeWindow(v.term);
  auto late = std::make_unique<LateLine>(t.clock, 12 * 3600 + 600);
  late->Type("z\x18");
  LateLine* line = late.get();
  v.term.line = std::move(late);
  SysopChat(v.term);
  EXPECT_FALSE(v.term.ExitNow);
  EXPECT_EQ(WithoutColours(line->sent()).substr(48), "zThanks for the Chat!\n\r\n\rYour choice: ");
  EXPECT_EQ(t.clock.slept_ms(), 600 * 1000);
  EXPECT_EQ(t.console.presents(), 600);
}

TEST_F(ChatTest, AsciiCallersGetTheTextWithoutColours) {
  v.term.out.AnsiMode = false;
  t.console.PressKeys("hi");
  t.line->Type("yo\x18");
  SysopChat(v.term);
  EXPECT_EQ(t.line->sent().find('\x1b'), std::string::npos);
  EXPECT_EQ(ChatBody(), "hiyoThanks for the Chat!\n\r\n\rYour choice: ");
}

}  // namespace
}  // namespace kavro
