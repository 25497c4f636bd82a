/*
 * Checks the parser of the usage log in its two stages: SplitLogLine sorts a raw line by its
 * prefix and cuts that prefix off, and ParseEvent reads the text that is left. The first test
 * feeds whole lines to the first stage. The second feeds bare texts to the second stage, so the
 * two can fail apart from each other. Both functions hand back views rather than strings, which is
 * why the tests keep their input alive while they look at the result.
 */
#include "admin/log_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

// The DDh byte stands in a literal of its own because a hex escape takes in every hex digit that
// follows it.
const std::string kCont = std::string(10, ' ') + "\xDD";

// Only the prefix decides the kind; the text behind it comes back untouched, whether or not it is
// a known event.
TEST(LogLines, StampsAndContinuationsAreToldApart) {
  LogLine s = SplitLogLine("    KAVRO [2026.12.22](09:05:41) User JOHN DOE entered KAVRO!");
  EXPECT_EQ(s.kind, LineKind::kStamped);
  // Date and time are run together: 20261222 * 1000000 + 090541.
  EXPECT_EQ(s.stamp, 20261222090541);
  EXPECT_EQ(s.text, "User JOHN DOE entered KAVRO!");
  // Held in a named string because c.text is a view; a temporary would be gone before the check of
  // the text below.
  const std::string line = kCont + "PA: Deposited 5 minute(s) to account.";
  LogLine c = SplitLogLine(line);
  EXPECT_EQ(c.kind, LineKind::kContinuation);
  EXPECT_EQ(c.text, "PA: Deposited 5 minute(s) to account.");
  // A stamp that does not read as one, and lines of other programs.
  for (const char* other : {"    KAVRO [2026.1.22](09:05:41) x", "    KAVRO [2026.12.22](09:05:4x) x",
                            "   KAVRO [2026.12.22](09:05:41) x", "Synchronet node 3 logon", ""}) {
    // In turn: a month of one digit, a letter in the seconds, three leading blanks instead of
    // four, a line with no stamp, and no line at all. The streamed line names the one that failed.
    EXPECT_EQ(SplitLogLine(other).kind, LineKind::kOther) << other;
  }
}

// Every text the report counts, as the door and the sysop's tool write it.
TEST(LogLines, EventsReadAsTheDoorWritesThem) {
  // Spelling counts: the group withdrawal is matched as "Withedrew", and the correctly spelt
  // "Withdrew" below is a near miss. Amounts carry commas, so "1,250" reads as 1250. Only the
  // closing full stop is cut from a name: "A.B." gives "A.B". A jackpot set from 500 to 300 gives
  // the signed change, -200.
  const struct {
    const char* text;
    EventKind kind;
    int64_t minutes, bytes;
    const char* name;
  } cases[] = {
      {"PA: Deposited 1,250 minute(s) to account.", EventKind::kBbsDeposit, 1250, 0, ""},
      {"PA: Deposited 2,000,000 byte(s) to account.", EventKind::kBbsDeposit, 0, 2000000, ""},
      {"PA: Withdrew 7 minute(s) from account.", EventKind::kBbsWithdrawal, 7, 0, ""},
      {"PA: Withdrew 70 byte(s) from account.", EventKind::kBbsWithdrawal, 0, 70, ""},
      {"MM: Deposited 30 minute(s) to Money Market.", EventKind::kMarketDeposit, 30, 0, ""},
      {"MM: Withdrew 1,000 byte(s) from Money Market.", EventKind::kMarketWithdrawal, 0, 1000, ""},
      {"GA: Deposited 1,250 minute(s) to ALPHA TEAM.", EventKind::kGroupDeposit, 1250, 0, "ALPHA TEAM"},
      {"GA: Withedrew 9 byte(s) from A.B.", EventKind::kGroupWithdrawal, 0, 9, "A.B"},
      {"GA: New Account ALPHA created.", EventKind::kGroupCreated, 0, 0, "ALPHA"},
      {"GA: Entered Group Account ALPHA.", EventKind::kGroupEntered, 0, 0, "ALPHA"},
      {"GA: Password failure for Group Account ALPHA.", EventKind::kGroupPasswordFailure, 0, 0, "ALPHA"},
      {"SM: User just won 40", EventKind::kWin, 40, 0, ""},
      {"SL: *** JACKPOT *** 1234", EventKind::kJackpotWon, 1234, 0, ""},
      {"EM: Emergency Time Issued.", EventKind::kEmergency, 0, 0, ""},
      {"SY: Grant of 30 minute(s) and 0 byte(s) to account JOHN DOE by root: a gift",
       EventKind::kGrant, 30, 0, ""},
      {"SY: Levy of 5 minute(s) and 100 byte(s) from account JOHN by root: x", EventKind::kLevy, 5, 100, ""},
      {"SY: Forfeit of 1 minute(s) and 2 byte(s) with the removal of account X by root: gone",
       EventKind::kForfeit, 1, 2, ""},
      {"SY: Jackpot set from 500 to 300 minute(s) by root: fix", EventKind::kJackpotSet, -200, 0, ""},
      {"RC: Putting right the visit of JOHN on node 3 (journal 00000000000000ff).", EventKind::kRecoveryOf, 0,
       0, "JOHN on node 3 (journal 00000000000000ff)"},
      {"RC: Transaction 4 reversed: account record 2 changed by -10 minute(s) and 0 byte(s).",
       EventKind::kReversal, -10, 0, ""},
      {"RC: Shortfall of 3 minute(s) and 0 byte(s): account record 2 no longer held them.",
       EventKind::kShortfall, 3, 0, ""},
      {"User JOHN DOE exited KAVRO.", EventKind::kExited, 0, 0, "JOHN DOE"},
      // Near misses are no events.
      {"PA: Deposited 5 minute(s) to Money Market.", EventKind::kNone, 0, 0, ""},
      {"PA: Deposited , minute(s) to account.", EventKind::kNone, 0, 0, ""},
      {"SM: User just won 40 minutes", EventKind::kNone, 0, 0, ""},
      {"GA: Withdrew 9 byte(s) from ALPHA.", EventKind::kNone, 0, 0, ""},
      {"PA: New account created for JOHN.", EventKind::kNone, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // Without this a failed check would not say which text of the table it was about.
    SCOPED_TRACE(c.text);
    const LogEvent e = ParseEvent(c.text);
    EXPECT_EQ(e.kind, c.kind);
    // For the near misses this also demands 0: a text that fails late, after its 5 or 40 was read,
    // must not leave the amount behind in the event.
    EXPECT_EQ(e.minutes, c.minutes);
    EXPECT_EQ(e.bytes, c.bytes);
    EXPECT_EQ(e.name, c.name);
  }
  // The table compares neither transaction, record_named nor again, so the reversal is read once
  // more here with its remark in brackets.
  const LogEvent again =
      ParseEvent("RC: Transaction 4 reversed (by a recovery cut short): group record 1 changed by 5 minute(s) and 6 byte(s).");
  EXPECT_EQ(again.kind, EventKind::kReversal);
  EXPECT_TRUE(again.again);
  EXPECT_EQ(again.transaction, 4u);
  EXPECT_EQ(again.record_named, "group record 1");
  // The table does not compare game either; the two letters before the colon choose it.
  EXPECT_EQ(ParseEvent("LG: User just won 15").game, Game::kLuckyGuess);
  EXPECT_EQ(ParseEvent("LO: User just won 15").game, Game::kLotto);
}

}  // namespace
}  // namespace kavro
