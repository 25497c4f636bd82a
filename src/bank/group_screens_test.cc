// The group accounts menu against a recording door and real KAVRO.GRP and
// KAVRO.USR files: creating a group (YES, mismatched passwords, the visit
// ending mid-entry), wrong and right passwords, each pass's interest and
// last-access line, every transfer and refusal, the commands, the change
// of password, the help and what leaving writes.
#include "bank/group_screens.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "storage/group_codec.h"
#include "storage/password.h"
#include "storage/password_failures.h"
#include "testing/fake_clock.h"
#include "testing/group_records.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// Colours as {n}, line ends as \n, other calls in braces. When the typed
// entries run out the visit ends: ExitNow is set and entries read empty.
class RecordingDoor : public GroupDoor {
 public:
  void SetColor(int colour) override { out += "{" + std::to_string(colour) + "}"; }
  void SendText(std::string_view text) override { out += text; }
  void PrintLine(std::string_view text) override { (out += text) += "\n"; }
  void NewLine() override { out += "\n"; }
  void ClearScreen() override { out += "{CLS}"; }
  void ShowRipScreen(std::string_view name) override {
    if (rip) out += "{RIP " + std::string(name) + "}";
  }
  void PressEnter() override { out += "{ENTER}"; }
  std::string EditField(int length, bool masked) override {
    out += "{FIELD " + std::to_string(length) + (masked ? " X" : "") + "}";
    std::string next = Next();
    if (on_field) on_field(next);
    return next;
  }
  int32_t EnterAmount() override {
    out += "{AMOUNT}";
    if (on_amount) on_amount();
    const std::string next = Next();
    return next.empty() ? 0 : std::stoi(next);
  }
  bool ExitNow() override { return exit_now; }
  bool RipMode() override { return rip; }
  uint16_t Today() override { return today; }
  void ShowWeeklyRate(std::string_view label, double) override {
    out += "{RATE " + std::string(label) + "}";
  }
  void ShowAccountBalances() override { out += "{BALANCES}"; }
  void ShowBankOptions() override { out += "{OPTIONS}"; }
  void ShowTimeOn() override { out += "{TIME}"; }
  int32_t AccountBalance(GroupUnit unit) override {
    return unit == GroupUnit::kMinutes ? minutes : bytes;
  }
  void AccountSettled(const AccountRecord& in_file) override {
    minutes = in_file.Minutes;
    bytes = in_file.Bytes;
  }
  void Log(std::string_view line) override { log.emplace_back(line); }
  // The pause passes on the test's clock; a caller who hangs up during it
  // ends the visit.
  void Pause(int64_t ms) override {
    out += "{PAUSE " + std::to_string(ms) + "}";
    if (hang_up_in_pause) {
      exit_now = true;
      return;
    }
    if (clock) clock->Advance(0, static_cast<int>(ms));
  }
  bool RetryThroughDelay(const std::function<int()>& attempt) override {
    int code = attempt();
    if (code == 0) return true;
    if (!HeldByAnotherNode(code)) {
      out += "{FAILED " + std::to_string(code) + "}";
      return false;
    }
    out += "{DELAY}";
    if (abandon_delay) return false;
    if (during_delay) during_delay();
    return attempt() == 0;
  }

  std::string Next() {
    if (typed.empty()) {
      exit_now = true;
      return "";
    }
    std::string next = typed.front();
    typed.pop_front();
    return next;
  }

  std::string out;
  std::deque<std::string> typed;
  bool exit_now = false;
  bool rip = false;
  uint16_t today = 200;
  int32_t minutes = 0;
  int32_t bytes = 0;
  std::vector<std::string> log;
  std::function<void()> on_amount;
  std::function<void(const std::string& typed)> on_field;
  bool abandon_delay = false;
  std::function<void()> during_delay;
  FakeClock* clock = nullptr;
  bool hang_up_in_pause = false;
};

// Another node's lock on one record of a file, held until released.
class OtherNodesLock {
 public:
  OtherNodesLock(const std::string& path, off_t offset, off_t length)
      : fd_(open(path.c_str(), O_RDWR)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~OtherNodesLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

class GroupScreensTest : public ::testing::Test {
 protected:
  GroupScreensTest() {
    setup.group_path = dir.File("KAVRO.GRP");
    setup.account_path = dir.File("KAVRO.USR");
    setup.failures_path = dir.File("KAVRO.PWF");
    setup.account_index = 1;
    setup.account_name = "JOHN DOE";
    setup.cost = kMinimumPasswordCost;
    SetAccount(100, 5000);
  }
  void SetAccount(int32_t minutes, int32_t bytes) {
    dir.Write("KAVRO.USR", Encoded(CallerRecord("ANN", 1)) + Encoded(CallerRecord("JOHN DOE", minutes, bytes)));
    door.minutes = minutes;
    door.bytes = bytes;
  }
  // ALPHA at record 1 with password SECRET.
  void StoreAlpha(int32_t minutes, int32_t bytes, uint16_t last_day = 200,
                  const std::string& by = "ANN") {
    GroupRecord alpha = Group("ALPHA", minutes, bytes);
    alpha.LastAccessDay = last_day;
    alpha.LastAccessedBy = by;
    ASSERT_TRUE(SetPassword(alpha, "SECRET", kMinimumPasswordCost));
    dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 3)) + Encoded(alpha));
  }
  GroupRecord GroupAt(int index) const { return GroupIn(dir.Read("KAVRO.GRP"), index); }
  AccountRecord Caller() const { return AccountIn(dir.Read("KAVRO.USR"), 1); }
  void Run(std::initializer_list<std::string> typed) {
    door.typed = typed;
    door.clock = &clock;
    GroupAccounts(door, setup, journal, clock);
  }
  bool Shows(const std::string& text) const { return door.out.find(text) != std::string::npos; }
  int Count(const std::string& text) const {
    int n = 0;
    for (auto at = door.out.find(text); at != std::string::npos; at = door.out.find(text, at + 1)) {
      ++n;
    }
    return n;
  }

  TempDir dir;
  FakeClock clock;
  NullJournal journal;
  GroupSetup setup;
  RecordingDoor door;
};

const char kOpening[] =
    "Group Accounts.\n\n{10}Enter group account name for an existing account, or name of new\n"
    "account to be created.\n{15}Enter Group Name {FIELD 14}";

std::string MenuPass(const std::string& days_and_by, const std::string& name,
                     const std::string& minutes, const std::string& bytes) {
  return "{CLS}{RATE Group Account}{14}Account was last accessed " + days_and_by + "\n\n{10}" +
         "Group Account Name: {14}" + name + "\n{10}      Minutes: {14}" + minutes +
         "\n{10}      Bytes  : " + bytes + "\n{BALANCES}{OPTIONS}{TIME}{15}[KAVRO] GROUP OPTIONS "
         "{FIELD 2}";
}

TEST_F(GroupScreensTest, FirstUseCreatesTheFileAndTheGroupAfterYesAndTwoEqualPasswords) {
  Run({"TEAM", "YES", "ONE", "TWO", "PW", "PW", "PW", "QP"});
  EXPECT_EQ(door.out,
            std::string(kOpening) +
                "{15}Unable to find \"TEAM\".  Type YES to create {FIELD 3}"
                "{15}Enter new password  {FIELD 10 X}{15}Verify new password {FIELD 10 X}"
                "Passwords don't match!\n"
                "{15}Enter new password  {FIELD 10 X}{15}Verify new password {FIELD 10 X}"
                "Saving Password, re-enter for Group Account access.\n"
                "{15}Enter Group Password {FIELD 10 X}" +
                MenuPass("0 day(s) ago, by ", "TEAM", "0", "{14}0") + "{CLS}");
  const std::string file = dir.Read("KAVRO.GRP");
  ASSERT_EQ(file.size(), kGroupRecordSize);
  GroupRecord team = GroupIn(file, 0);
  EXPECT_EQ(team.Name, "TEAM");
  EXPECT_EQ(team.LastAccessDay, 200);
  EXPECT_EQ(team.LastAccessedBy, "JOHN DOE");
  EXPECT_EQ(FormOf(team), PasswordForm::kDigest);
  EXPECT_TRUE(PasswordMatches(team, "PW"));
  EXPECT_EQ(file.find("PW"), std::string::npos);
  EXPECT_EQ(door.log, (std::vector<std::string>{"GA: New Account TEAM created.",
                                                "GA: Entered Group Account TEAM."}));
}

TEST_F(GroupScreensTest, AnythingButYesOrTheEndOfTheVisitCreatesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;
  } cases[] = {
      {"NO", {"TEAM", "NO"}},
      {"just Enter", {"TEAM", ""}},
      {"the visit ends at the first password", {"TEAM", "YES"}},
      {"the visit ends at the second password", {"TEAM", "YES", "PW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door = RecordingDoor();
    door.typed.assign(c.typed.begin(), c.typed.end());
    GroupAccounts(door, setup, journal, clock);
    EXPECT_EQ(dir.Read("KAVRO.GRP"), "");
    EXPECT_FALSE(Shows("Saving Password")) << door.out;
    EXPECT_TRUE(door.log.empty());
  }
}

TEST_F(GroupScreensTest, AWrongPasswordNeverOpensAndWritesNothing) {
  StoreAlpha(50, 70);
  const std::string before = dir.Read("KAVRO.GRP");
  Run({"ALPHA", "SECRE"});
  EXPECT_EQ(door.out, std::string(kOpening) +
                          "{15}Enter Group Password {FIELD 10 X}Incorrect password!\n"
                          "{PAUSE 1000}{ENTER}");
  EXPECT_EQ(door.log, std::vector<std::string>{"GA: Password failure for Group Account ALPHA."});
  EXPECT_EQ(dir.Read("KAVRO.GRP"), before);
}

TEST_F(GroupScreensTest, EachWrongPasswordWaitsTwiceAsLongAndARightOneStartsAgain) {
  StoreAlpha(50, 70);
  std::string waits;
  auto wrong = [&] {
    door = RecordingDoor();
    Run({"ALPHA", "WRONG"});
    EXPECT_TRUE(Shows("Incorrect password!\n{PAUSE ")) << door.out;
    waits += door.out.substr(door.out.find("{PAUSE"));
  };
  for (int i = 0; i < 3; ++i) wrong();
  EXPECT_EQ(waits, "{PAUSE 1000}{ENTER}{PAUSE 2000}{ENTER}{PAUSE 4000}{ENTER}");

  // Another caller of the group has a wait of their own.
  setup.account_name = "ANN";
  waits.clear();
  wrong();
  EXPECT_EQ(waits, "{PAUSE 1000}{ENTER}");
  setup.account_name = "JOHN DOE";

  // The right password opens the group at once, and the next wrong one
  // waits a second again.
  door = RecordingDoor();
  Run({"ALPHA", "SECRET", "QP"});
  EXPECT_EQ(Count("{PAUSE"), 0) << door.out;
  EXPECT_TRUE(Shows("GROUP OPTIONS"));
  waits.clear();
  wrong();
  EXPECT_EQ(waits, "{PAUSE 1000}{ENTER}");
}

TEST_F(GroupScreensTest, AWaitCutShortByAHangUpIsServedBeforeTheNextPasswordIsChecked) {
  StoreAlpha(50, 70);
  Run({"ALPHA", "WRONG"});
  door = RecordingDoor();
  door.hang_up_in_pause = true;
  Run({"ALPHA", "WRONG"});
  EXPECT_TRUE(Shows("Incorrect password!\n{PAUSE 2000}{ENTER}")) << door.out;
  // Hung up again during what is left of that wait: the password typed
  // is not checked, and nothing is counted or logged.
  door = RecordingDoor();
  door.hang_up_in_pause = true;
  Run({"ALPHA", "WRONG"});
  EXPECT_EQ(door.out, std::string(kOpening) + "{15}Enter Group Password {FIELD 10 X}{PAUSE 2000}");
  EXPECT_TRUE(door.log.empty());
  EXPECT_EQ(ReadPasswordFailures(setup.failures_path, "ALPHA", "JOHN DOE", clock).count, 2u);
  // The next visit serves the whole wait before even the right password
  // opens the group.
  door = RecordingDoor();
  Run({"ALPHA", "SECRET", "QP"});
  EXPECT_TRUE(Shows("{15}Enter Group Password {FIELD 10 X}{PAUSE 2000}{CLS}")) << door.out;
  EXPECT_EQ(ReadPasswordFailures(setup.failures_path, "ALPHA", "JOHN DOE", clock).count, 0u);
}

TEST_F(GroupScreensTest, NoPasswordIsCheckedWhileTheCountCannotBeRead) {
  StoreAlpha(50, 70);
  std::filesystem::create_directory(setup.failures_path);
  Run({"ALPHA", "SECRET"});
  EXPECT_EQ(door.out, std::string(kOpening) +
                          "{15}Enter Group Password {FIELD 10 X}"
                          "Unable to access group accounts, try again later.\n");
  EXPECT_EQ(door.log, std::vector<std::string>{"GA: Group account error, while opening."});
}

TEST_F(GroupScreensTest, EachPassCreditsTheDaysInterestOnceAndLeavingNamesTheCaller) {
  StoreAlpha(10000, 0, 360, "ANN");
  door.today = 5;
  Run({"ALPHA", "SECRET", "CX", "QP"});
  // 10 days at 5% a week: 10000 x e^(0.05 / 7 x 10).
  EXPECT_TRUE(Shows(MenuPass("10 day(s) ago, by ANN", "ALPHA", "10,740", "{14}0"))) << door.out;
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "10,740", "{14}0"))) << door.out;
  EXPECT_EQ(GroupAt(1).Minutes, 10740);
  EXPECT_EQ(GroupAt(1).LastAccessDay, 5);
  EXPECT_EQ(GroupAt(1).LastAccessedBy, "JOHN DOE");

  door = RecordingDoor();
  door.today = 5;
  Run({"ALPHA", "SECRET", "QP"});
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by JOHN DOE", "ALPHA", "10,740", "{14}0")))
      << door.out;
  EXPECT_EQ(GroupAt(1).Minutes, 10740);
}

TEST_F(GroupScreensTest, TransfersSettleBothFilesAtOnce) {
  StoreAlpha(50, 70);
  Run({"ALPHA", "SECRET", "TD", "30", "BW", "20", "QP"});
  EXPECT_TRUE(Shows("You may deposit up to 100 minute(s) into the Group Account.\n{AMOUNT}"))
      << door.out;
  EXPECT_TRUE(Shows("You may withdraw up to 70 byte(s) from the Group Account.\n{AMOUNT}"))
      << door.out;
  EXPECT_EQ(GroupAt(1).Minutes, 80);
  EXPECT_EQ(GroupAt(1).Bytes, 50);
  EXPECT_EQ(Caller().Minutes, 70);
  EXPECT_EQ(Caller().Bytes, 5020);
  EXPECT_EQ(door.minutes, 70);  // the visit's copy follows the file
  EXPECT_EQ(door.bytes, 5020);
  EXPECT_EQ(door.log, (std::vector<std::string>{"GA: Entered Group Account ALPHA.",
                                                "GA: Deposited 30 minute(s) to ALPHA.",
                                                "GA: Withedrew 20 byte(s) from ALPHA."}));
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "80", "{14}50"))) << door.out;
}

TEST_F(GroupScreensTest, RefusalsMoveNothing) {
  StoreAlpha(0, 70);
  SetAccount(0, 5000);
  Run({"ALPHA", "SECRET", "TD", "TW", "BW", "71", "QP"});
  EXPECT_TRUE(Shows("{FIELD 2}You don't have anything to deposit!\n"
                    "Go back to the previous menu and deposit something into your account!\n"
                    "{ENTER}"))
      << door.out;
  EXPECT_TRUE(Shows("{FIELD 2}You don't have anything to withdraw!\n"
                    "You must first DEPOSIT before you can WITHDRAW!\n{ENTER}"))
      << door.out;
  EXPECT_TRUE(Shows("{AMOUNT}More than available!\n{ENTER}")) << door.out;
  EXPECT_EQ(GroupAt(1).Bytes, 70);
  EXPECT_EQ(Caller().Bytes, 5000);
  EXPECT_EQ(door.log.size(), 1u);
}

TEST_F(GroupScreensTest, AWithdrawalIsBoundedByTheGroupAsTheFileHoldsIt) {
  StoreAlpha(50, 0);
  // While this caller types the amount, another node takes 45 of the 50
  // minutes: the check is made against the 5 left.
  door.on_amount = [this] {
    GroupRecord alpha = GroupAt(1);
    alpha.Minutes = 5;
    dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 3)) + Encoded(alpha));
  };
  Run({"ALPHA", "SECRET", "TW", "10", "QP"});
  EXPECT_TRUE(Shows("You may withdraw up to 50 minute(s) from the Group Account.\n"
                    "{AMOUNT}More than available!\n{ENTER}"))
      << door.out;
  EXPECT_EQ(GroupAt(1).Minutes, 5);
  EXPECT_EQ(Caller().Minutes, 100);
  EXPECT_EQ(door.minutes, 100);
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "5", "{14}0"))) << door.out;
}

TEST_F(GroupScreensTest, ATransferThatCannotReachTheAccountSaysNothingMoved) {
  StoreAlpha(50, 0);
  setup.account_name = "SOMEONE ELSE";  // the record is not this caller's any more
  door.minutes = 100;
  Run({"ALPHA", "SECRET", "TD", "10", "QP"});
  EXPECT_TRUE(Shows("{AMOUNT}Unable to reach the group account now, nothing was moved.\n{ENTER}"))
      << door.out;
  EXPECT_EQ(GroupAt(1).Minutes, 50);
  EXPECT_EQ(door.minutes, 100);
}

TEST_F(GroupScreensTest, AGroupRecordHeldByAnotherNodeIsWaitedForOrAbandonedWithNothingMoved) {
  struct Case {
    const char* what;
    bool abandon;
    int32_t group_after, caller_after;
  } cases[] = {
      {.what = "released during the wait", .abandon = false, .group_after = 60,
       .caller_after = 90},
      {.what = "abandoned with Ctrl-X", .abandon = true, .group_after = 50, .caller_after = 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreAlpha(50, 0);
    SetAccount(100, 5000);
    door.out.clear();
    std::unique_ptr<OtherNodesLock> other;
    door.on_amount = [&] {
      other = std::make_unique<OtherNodesLock>(setup.group_path, kGroupRecordSize,
                                               kGroupRecordSize);
      ASSERT_TRUE(other->held());
    };
    door.abandon_delay = c.abandon;
    door.during_delay = [&] { other->Release(); };
    Run({"ALPHA", "SECRET", "TD", "10", "QP"});
    other.reset();
    EXPECT_TRUE(Shows("{AMOUNT}{DELAY}")) << door.out;
    EXPECT_EQ(Shows("nothing was moved."), c.abandon) << door.out;
    EXPECT_EQ(GroupAt(1).Minutes, c.group_after);
    EXPECT_EQ(Caller().Minutes, c.caller_after);
    EXPECT_EQ(door.minutes, c.caller_after);
  }
}

TEST_F(GroupScreensTest, LeavingWaitsForAGroupRecordHeldByAnotherNode) {
  struct Case {
    const char* what;
    bool abandon;
    const char* by_after;
  } cases[] = {
      {.what = "released during the wait", .abandon = false, .by_after = "JOHN DOE"},
      {.what = "abandoned with Ctrl-X", .abandon = true, .by_after = "ANN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreAlpha(50, 0);
    door.out.clear();
    std::unique_ptr<OtherNodesLock> other;
    door.on_field = [&](const std::string& typed) {
      if (typed != "QP") return;
      other = std::make_unique<OtherNodesLock>(setup.group_path, kGroupRecordSize,
                                               kGroupRecordSize);
      ASSERT_TRUE(other->held());
    };
    door.abandon_delay = c.abandon;
    door.during_delay = [&] { other->Release(); };
    Run({"ALPHA", "SECRET", "QP"});
    other.reset();
    EXPECT_TRUE(Shows("{CLS}{DELAY}")) << door.out;
    EXPECT_EQ(GroupAt(1).LastAccessedBy, c.by_after);
    EXPECT_EQ(GroupAt(1).Minutes, 50);
  }
}

TEST_F(GroupScreensTest, CommandsWithBytesOff) {
  StoreAlpha(50, 70);
  setup.bytes_on = false;
  Run({"ALPHA", "SECRET", "BD", "BW", "TX", "QX", "CX", "QP"});
  EXPECT_EQ(Count("{FIELD 2}Invalid Command.\n{ENTER}"), 4) << door.out;
  EXPECT_TRUE(Shows("{10}      Bytes  : {8}N/A\n")) << door.out;
  EXPECT_EQ(Count("[KAVRO] GROUP OPTIONS "), 6);  // CX only redraws
  EXPECT_EQ(GroupAt(1).Bytes, 70);
}

TEST_F(GroupScreensTest, TheVisitEndingAtThePromptLeavesWithoutAMessageAndStillWrites) {
  StoreAlpha(50, 70);
  Run({"ALPHA", "SECRET"});
  EXPECT_TRUE(door.out.ends_with("{FIELD 2}{ENTER}")) << door.out;
  EXPECT_EQ(GroupAt(1).LastAccessedBy, "JOHN DOE");
}

TEST_F(GroupScreensTest, ChangingThePassword) {
  StoreAlpha(50, 70);
  Run({"ALPHA", "SECRET", "CP", "", "CP", "NEW", "NEX", "CP", "NEW", "NEW", "QP"});
  EXPECT_TRUE(Shows("{FIELD 2}Enter New Password...: {FIELD 10 X}{CLS}")) << door.out;
  EXPECT_TRUE(Shows("Verify New Password..: {FIELD 10 X}{4}"
                    "Passwords did NOT match, no update occured.\n{ENTER}"))
      << door.out;
  EXPECT_TRUE(Shows("{4}Password Updated.\n{ENTER}")) << door.out;
  EXPECT_TRUE(PasswordMatches(GroupAt(1), "NEW"));
  EXPECT_FALSE(PasswordMatches(GroupAt(1), "SECRET"));
}

TEST_F(GroupScreensTest, AClearTextRecordOpensAndCarriesADigestAfterLeaving) {
  GroupRecord alpha = Group("ALPHA", 5);
  const std::string clear = "OPENUP";
  alpha.Password[0] = static_cast<uint8_t>(clear.size());
  std::copy(clear.begin(), clear.end(), alpha.Password.begin() + 1);
  dir.Write("KAVRO.GRP", Encoded(alpha));
  Run({"ALPHA", "OPENUP", "QP"});
  EXPECT_EQ(dir.Read("KAVRO.GRP").find("OPENUP"), std::string::npos);
  EXPECT_TRUE(PasswordMatches(GroupAt(0), "OPENUP"));
  EXPECT_EQ(FormOf(GroupAt(0)), PasswordForm::kDigest);
}

TEST_F(GroupScreensTest, HelpScreen) {
  StoreAlpha(50, 70);
  Run({"ALPHA", "SECRET", "?", "QP"});
  EXPECT_TRUE(Shows(
      "{FIELD 2}Help!\n\nGroup Account Menu Help...\n{10}"
      "You may store time and bytes here to collect interest for a group or\n"
      "for yourself.  The interest rate for your group accounting has been\n"
      "set to 5.0% weekly.  Interest is compounded on a per day basis.  Thus\n"
      "your effective daily interest is about 1.0%.  All transactions are \n"
      "between your account and the Group Account. (Not from the BBS.)\n\n"
      "{15}<TD> Time Deposit : {10}Deposit time TO the Group Account FROM your account.\n"
      "{15}<BD> Byte Deposit : {10}Deposit bytes TO the Group Account FROM your account.\n"
      "{15}<TW> Time Withdraw: {10}Withdraw time FROM the Group Account TO your account.\n"
      "{15}<BW> Byte Withdraw: {10}Withdraw bytes FROM the Group Account TO your account.\n"
      "{15}<QP> Quit to Prev.: {10}Quit to the Previous (Main) menu.\n{ENTER}"))
      << door.out;
}

TEST_F(GroupScreensTest, AnUnreachableFileIsReported) {
  setup.group_path = dir.File("nowhere/KAVRO.GRP");
  Run({"ALPHA"});
  EXPECT_EQ(door.out, std::string(kOpening) + "Unable to access group accounts, try again later.\n");
  EXPECT_EQ(door.log, std::vector<std::string>{"GA: Group account error, while opening."});
}

}  // namespace
}  // namespace kavro
