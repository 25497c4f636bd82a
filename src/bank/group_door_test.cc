// The group menu on a real terminal over a scripted line, with KAVRO.GRP
// and KAVRO.USR in a scratch directory: a deposit reaches both files at
// once, the caller sees it, and the end of the visit's save does not add
// it a second time.
#include "bank/group_door.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/account_file.h"
#include "storage/password.h"
#include "testing/group_records.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// Runs the group door against real files in a temporary directory, with the caller's keystrokes
// queued before the menu starts. The two transfer tests write the account and group files, load
// the account with OpenAccount, let GroupAccounts consume the script, then compare the files with
// the account in memory. Both finish with StoreAccount, because a stale copy in memory would show
// only at that save. The other two tests call the password cost conversion and the network-delay
// retry directly, without the menu.
TEST(GroupDoorTest, ADepositIsInBothFilesAtOnceAndTheSaveDoesNotRepeatIt) {
  TempDir dir;
  TestTerminal t;
  TerminalParts& visit = t.visit;
  visit.settings.FPATH = dir.prefix();
  dir.Write("KAVRO.USR", Encoded(CallerRecord("ANN", 1)) + Encoded(CallerRecord("JOHN DOE", 100, 5000)));
  GroupRecord alpha = Group("ALPHA", 50, 70);
  // Last access is today, so no days have passed for interest to grow the pool, and the balances
  // below follow from the transfer alone.
  alpha.LastAccessDay = static_cast<uint16_t>(DayNumber(t.clock));
  // The menu is later given this same cost, so the stored digest is not weaker than the configured
  // one and needs no renewal on leaving.
  ASSERT_TRUE(SetPassword(alpha, "SECRET", kMinimumPasswordCost));
  dir.Write("KAVRO.GRP", Encoded(alpha));
  ASSERT_TRUE(OpenAccount(AccountPath(dir.prefix()), "JOHN DOE", t.clock, visit.account).ok());
  // ANN takes record 0, so the transfer has to use the loaded index to reach JOHN DOE.
  ASSERT_EQ(visit.account.index, 1);

  // The answers follow the order of the prompts: group name, password, command, amount, then QP to
  // leave. A new prompt in between would shift each later answer.
  t.line->Type("ALPHA\rSECRET\rTD\r30\rQP\r");
  NullJournal journal;
  GroupAccounts(visit.term, visit.account, journal, kMinimumPasswordCost);
  const std::string& sent = t.line->sent();
  EXPECT_NE(sent.find("You may deposit up to 100 minute(s) into the Group Account."),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("SECRET"), std::string::npos);  // the entry shows X
  // 50 pooled plus 30 deposited; the caller's 100 drops to 70 in the file and in memory alike.
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).Minutes, 80);
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).LastAccessedBy, "JOHN DOE");
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Minutes, 70);
  EXPECT_EQ(visit.account.record.Minutes, 70);

  // The record and its loaded copy both hold 70 by now. Had the copy stayed at 100, the save would
  // take the 30 minutes off again and leave 40.
  ASSERT_EQ(StoreAccount(AccountPath(dir.prefix()), t.clock, visit.account).status,
            AccountStatus::kSaved);
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Minutes, 70);
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Bytes, 5000);
  EXPECT_NE(dir.Read("KVRLOG.1").find("GA: Deposited 30 minute(s) to ALPHA."), std::string::npos);
}

TEST(GroupDoorTest, TheConfiguredPasswordCostStaysWithinTheFloorAndTheCeiling) {
  struct Case {
    // PWMEM is in MiB but the expected cost is in KiB, hence the factor of 1024: 19 becomes 19456.
    // The first two cases pass through unchanged, the third is raised to the floor and the last is
    // cut to the ceiling.
    uint32_t PWOPS, PWMEM;
    PasswordCost cost;
  } cases[] = {
      {.PWOPS = 2, .PWMEM = 19, .cost = {2, 19 * 1024}},
      {.PWOPS = 4, .PWMEM = 64, .cost = {4, 64 * 1024}},
      {.PWOPS = 0, .PWMEM = 1, .cost = kMinimumPasswordCost},
      {.PWOPS = 1000, .PWMEM = 0xFFFFFFFF, .cost = kMaximumPasswordCost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.PWOPS) + " passes, " + std::to_string(c.PWMEM) + " MiB");
    Settings settings;
    settings.PWOPS = c.PWOPS;
    settings.PWMEM = c.PWMEM;
    const PasswordCost cost = ConfiguredPasswordCost(settings);
    EXPECT_EQ(cost.passes, c.cost.passes);
    EXPECT_EQ(cost.memory_kib, c.cost.memory_kib);
  }
}

TEST(GroupDoorTest, AfterAWithdrawalTheVisitHoldsTheRecordAsTheFileHoldsIt) {
  TempDir dir;
  TestTerminal t;
  TerminalParts& visit = t.visit;
  visit.settings.FPATH = dir.prefix();
  dir.Write("KAVRO.USR", Encoded(CallerRecord("JOHN DOE", 100, 5000)));
  GroupRecord alpha = Group("ALPHA", 50, 70);
  alpha.LastAccessDay = static_cast<uint16_t>(DayNumber(t.clock));
  ASSERT_TRUE(SetPassword(alpha, "SECRET", kMinimumPasswordCost));
  dir.Write("KAVRO.GRP", Encoded(alpha));
  ASSERT_TRUE(OpenAccount(AccountPath(dir.prefix()), "JOHN DOE", t.clock, visit.account).ok());
  // Another node of the same caller deposits 40 minutes and 60 bytes after
  // this node loaded the record.
  dir.Write("KAVRO.USR", Encoded(CallerRecord("JOHN DOE", 140, 5060)));

  // Memory still says 100 minutes while the file says 140, so the withdrawal must build on the
  // file.
  t.line->Type("ALPHA\rSECRET\rTW\r20\rQP\r");
  NullJournal journal;
  GroupAccounts(visit.term, visit.account, journal, kMinimumPasswordCost);
  const AccountRecord in_file = AccountIn(dir.Read("KAVRO.USR"), 0);
  // 140 in the file plus 20 withdrawn. Starting from the stale 100 would give 120 and lose the
  // other node's deposit.
  EXPECT_EQ(in_file.Minutes, 160);
  EXPECT_EQ(in_file.Bytes, 5060);
  EXPECT_EQ(visit.account.record, in_file);
  // The loaded copy must match too, since the save at the end of the visit depends on it as well
  // as on the record.
  EXPECT_EQ(visit.account.at_load, in_file);
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).Minutes, 30);

  // The end of the visit has nothing left to move.
  ASSERT_EQ(StoreAccount(AccountPath(dir.prefix()), t.clock, visit.account).status,
            AccountStatus::kSaved);
  // Compared with the record read before the save, so a change to any compared field would fail
  // here.
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 0), in_file);
}

// The group's own line names what the network-delay wait is for.
TEST(GroupDoorTest, TheNetworkDelayIsLoggedAsTheGroupAccounts) {
  TempDir dir;
  TestTerminal t;
  t.visit.settings.FPATH = dir.prefix();
  t.visit.settings.USLOG = true;
  TerminalGroupDoor door(t.visit.term, t.visit.account);
  int tries = 0;
  // The first attempt reports a lock violation and the second returns 0, so the retry passes
  // through the delay once and then succeeds.
  EXPECT_TRUE(door.RetryThroughDelay([&] { return ++tries > 1 ? 0 : int{kDosLockViolation}; }));
  EXPECT_NE(dir.Read("KVRLOG.1").find("GA: Network delay while saving.\r\n"), std::string::npos)
      << dir.Read("KVRLOG.1");
  EXPECT_EQ(dir.Read("KVRLOG.1").find("PA:"), std::string::npos);
}

}  // namespace
}  // namespace kavro
