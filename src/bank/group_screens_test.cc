// The group accounts menu on a real terminal over a scripted caller, with
// KAVRO.GRP, KAVRO.USR and KAVRO.PWF in a scratch directory: creating a
// group (YES, mismatched passwords, the visit ending mid-entry), wrong and
// right passwords and their waits, each pass's interest and last-access
// line, every transfer and refusal, records another node holds, the
// commands, the change of password, the help, what leaving writes, and the
// account in memory following what the file holds.
#include "bank/group_screens.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/account_file.h"
#include "storage/group_codec.h"
#include "storage/password.h"
#include "storage/password_failures.h"
#include "testing/fake_line.h"
#include "testing/group_records.h"
#include "testing/screen_transcript.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// A caller who answers what the screen shows: once the door has sent
// `text` (after what the steps before waited for), the step's action runs,
// at the door's next look at the line.
class ScriptedCaller : public FakeLine {
 public:
  // Steps are followed strictly in the order they are added, so a later step's text is not looked
  // for until the earlier ones have run. Add them on the line the run will use, after NewLine(),
  // because they go with the line object.
  void When(std::string text, std::function<void()> then) {
    steps_.push_back({std::move(text), std::move(then)});
  }
  // The pending steps run before the base class answers, so a key that a step types now is already
  // there for this very look at the line. Receive and Carrier do the same, so a hang-up made by a
  // step shows at once as well.
  bool HasInput() override {
    Follow();
    return FakeLine::HasInput();
  }
  bool Receive(uint8_t& byte) override {
    Follow();
    return FakeLine::Receive(byte);
  }
  bool Carrier() override {
    Follow();
    return FakeLine::Carrier();
  }
  // True once every step has run. A script whose text was not shown leaves a step behind, which is
  // how Run tells that a test's actions did not all happen.
  bool followed() const { return steps_.empty(); }

 private:
  struct Step {
    std::string text;
    std::function<void()> then;
  };
  // Runs as many steps as the output so far allows, in one call. The search covers the raw bytes
  // sent, not the transcript form, so steps wait for "< ENTER >" where the expectations say
  // {ENTER}.
  void Follow() {
    while (!steps_.empty()) {
      const std::size_t at = sent().find(steps_.front().text, seen_);
      if (at == std::string::npos) return;
      // The next search starts after this match, so two steps waiting for the same text need it to
      // be sent twice, and a prompt already passed cannot satisfy a later step.
      seen_ = at + steps_.front().text.size();
      // The action is moved out and its step removed before it runs. An action that led back into
      // Follow would then go on with the next step instead of running this one again, and one that
      // adds steps does not disturb the one in hand.
      std::function<void()> then = std::move(steps_.front().then);
      steps_.pop_front();
      then();
    }
  }
  std::deque<Step> steps_;
  std::size_t seen_ = 0;
};

// Another node's lock on one record of a file, held until released.
class OtherNodesLock {
 public:
  OtherNodesLock(const std::string& path, off_t offset, off_t length)
      : fd_(open(path.c_str(), O_RDWR)) {
    // The structure is zeroed because open file description locks require l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    // An open file description lock conflicts with locks taken through another open of the file
    // even in the same process, which an ordinary per-process record lock would not. That lets one
    // test process play two nodes. The call does not wait: if the range is taken or the file did
    // not open, held_ stays false.
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~OtherNodesLock() { Release(); }
  // Tells whether the lock was obtained at construction; Release does not change it.
  bool held() const { return held_; }
  // Closing the only descriptor of this open drops the lock with it. Setting fd_ to -1 makes a
  // second call harmless, so a test may release early and the destructor still run.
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
  // The setup points at record 1, where SetAccount puts JOHN DOE behind ANN, so a menu that wrote
  // to the first record by mistake would be noticed. The minimum digest cost keeps the many
  // password checks quick.
  GroupScreensTest() {
    visit().settings.FPATH = dir.prefix();
    setup.group_path = dir.File("KAVRO.GRP");
    setup.account_path = dir.File("KAVRO.USR");
    setup.failures_path = dir.File("KAVRO.PWF");
    setup.account_index = 1;
    setup.account_name = "JOHN DOE";
    setup.cost = kMinimumPasswordCost;
    SetAccount(100, 5000);
    NewLine();
  }
  TerminalParts& visit() { return t.visit; }
  Account& account() { return t.visit.account; }
  // The caller as the visit loaded them, in KAVRO.USR's record 1.
  void SetAccount(int32_t minutes, int32_t bytes) {
    dir.Write("KAVRO.USR",
              Encoded(CallerRecord("ANN", 1)) + Encoded(CallerRecord("JOHN DOE", minutes, bytes)));
    account().record = CallerRecord("JOHN DOE", minutes, bytes);
    // With both copies equal the visit starts with no change of its own, so a difference found
    // later comes from the menu.
    account().at_load = account().record;
    account().index = 1;
  }
  // ALPHA at record 1 with password SECRET.
  // Last accessed today unless `last_day` says otherwise.
  void StoreAlpha(int32_t minutes, int32_t bytes, int last_day = -1,
                  const std::string& by = "ANN") {
    // ALPHA is stored behind OTHER, so it starts at byte kGroupRecordSize of the file. The tests
    // that lock its record use that offset and the same length.
    GroupRecord alpha = Group("ALPHA", minutes, bytes);
    // A last access of today means no days have passed, so no interest disturbs the sums the
    // transfer tests expect. A negative last_day selects this, which leaves 0 usable as a day
    // number.
    alpha.LastAccessDay = static_cast<uint16_t>(last_day < 0 ? Today() : last_day);
    alpha.LastAccessedBy = by;
    ASSERT_TRUE(SetPassword(alpha, "SECRET", kMinimumPasswordCost));
    dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 3)) + Encoded(alpha));
  }
  // Day of the year by the test clock, so it follows the clock when a test sets another date.
  uint16_t Today() const { return static_cast<uint16_t>(DayNumber(t.clock)); }
  GroupRecord GroupAt(int index) const { return GroupIn(dir.Read("KAVRO.GRP"), index); }
  AccountRecord Caller() const { return AccountIn(dir.Read("KAVRO.USR"), 1); }

  // A caller on a fresh line for the next run; the clock and the files go on.
  ScriptedCaller& NewLine() {
    auto fresh = std::make_unique<ScriptedCaller>();
    // Both plain pointers are set before the terminal takes ownership. The assignment below
    // destroys the previous line, so a pointer or reference kept to it must not be used after this
    // call.
    line = fresh.get();
    t.line = fresh.get();
    visit().term.line = std::move(fresh);
    // Keys left over from the last visit and its ended state are cleared, or they would carry into
    // the next run.
    visit().term.line_keys = {};
    visit().term.ExitNow = false;
    return *line;
  }
  // The menu with what the caller types; when the keys run out, the visit
  // ends at the next prompt that waits for one (no key for the inactivity
  // limit). Each run is a visit of its own, after the one before it.
  void Run(const std::string& keys) {
    // The keys are queued before the menu starts, while keys typed by steps arrive during it. A
    // run may mix both; step keys join the queue behind whatever has not been read yet.
    line->Type(keys);
    GroupAccounts(visit().term, account(), setup, journal);
    ASSERT_TRUE(line->followed()) << "the screen never showed what the script waited for";
  }
  // A run that starts a new visit.
  void RunAgain(const std::string& keys) {
    NewLine();
    Run(keys);
  }
  std::string Screen() const { return ScreenTranscript(line->sent()); }
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  // Each search resumes one character after the last match, so overlapping occurrences would be
  // counted separately.
  int Count(const std::string& text) const {
    const std::string screen = Screen();
    int n = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  }
  // The group accounts' lines in the node's activity log.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const std::string& line : dir.ReadLines("KVRLOG.1")) {
      // What stands before the area mark on a log line is cut off, so tests can compare whole
      // texts without it. Lines of other areas are left out.
      const std::size_t at = line.find("GA: ");
      if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
  }

  // The files live in this directory for the whole test, so several runs in one test see what the
  // earlier ones wrote, the failure counts and the log included.
  TempDir dir;
  TestTerminal t;
  NullJournal journal;
  GroupSetup setup;
  ScriptedCaller* line = nullptr;
};

// Expected screens are in transcript form: a number in braces is a colour, such as {15} for white,
// and {FIELD 14} marks an entry field.
const std::string kOpening =
    "Group Accounts.\n\n{10}Enter group account name for an existing account, or name of new\n"
    "account to be created.\n{15}Enter Group Name {FIELD 14}";
const std::string kPassword = "{15}Enter Group Password {FIELD 10}";

// The group's part of one pass of the menu; the personal balances, the
// bank's options and the time figures follow it.
std::string MenuPass(const std::string& days_and_by, const std::string& name,
                     const std::string& minutes, const std::string& bytes) {
  // The bytes argument brings its own colour mark, unlike the minutes, because the figure is
  // yellow when bytes are on, as in "{14}50", and dark grey when they are off, as in "{8}N/A".
  return "{14}Account was last accessed " + days_and_by + "\n\n{10}" +
         "Group Account Name: {14}" + name + "\n{10}      Minutes: {14}" + minutes +
         "\n{10}      Bytes  : " + bytes + "\n";
}
const std::string kPrompt = "{15}[KAVRO] GROUP OPTIONS {FIELD 2}";

TEST_F(GroupScreensTest, FirstUseCreatesTheFileAndTheGroupAfterYesAndTwoEqualPasswords) {
  // ONE and TWO differ, so both entries are asked for again. The next two PW entries agree and
  // create the group, and the third PW is the ordinary password entry that opens it.
  Run("TEAM\rYES\rONE\rTWO\rPW\rPW\rPW\rQP\r");
  const std::string screen = Screen();
  const std::string opening =
      kOpening + "TEAM\n" +
      "{15}Unable to find \"TEAM\".  Type YES to create {FIELD 3}YES\n"
      "{15}Enter new password  {FIELD 10}XXX\n{15}Verify new password {FIELD 10}XXX\n"
      "Passwords don't match!\n"
      "{15}Enter new password  {FIELD 10}XX\n{15}Verify new password {FIELD 10}XX\n"
      "Saving Password, re-enter for Group Account access.\n" +
      kPassword + "XX\n{CLS}";
  // Only the start of the screen is compared exactly, since the balances and time figures that
  // follow depend on more than this test sets.
  EXPECT_EQ(screen.substr(0, opening.size()), opening) << screen;
  // Nobody is named here because the new group has not been left yet; JOHN DOE is put in the
  // record on the way out, as checked below.
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ", "TEAM", "0", "{14}0"))) << screen;
  EXPECT_TRUE(screen.ends_with(kPrompt + "QP\n{CLS}")) << screen;
  const std::string file = dir.Read("KAVRO.GRP");
  // One record exactly: the rejected pair of passwords added nothing to the file.
  ASSERT_EQ(file.size(), kGroupRecordSize);
  GroupRecord team = GroupIn(file, 0);
  EXPECT_EQ(team.Name, "TEAM");
  EXPECT_EQ(team.LastAccessDay, Today());
  EXPECT_EQ(team.LastAccessedBy, "JOHN DOE");
  EXPECT_EQ(FormOf(team), PasswordForm::kDigest);
  EXPECT_TRUE(PasswordMatches(team, "PW"));
  EXPECT_EQ(file.find("PW"), std::string::npos);
  EXPECT_EQ(line->sent().find("PW"), std::string::npos);  // the entries show X
  EXPECT_EQ(Log(), (std::vector<std::string>{"GA: New Account TEAM created.",
                                             "GA: Entered Group Account TEAM."}));
}

TEST_F(GroupScreensTest, AnythingButYesOrTheEndOfTheVisitCreatesNothing) {
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"NO", "TEAM\rNO\r"},
      {"just Enter", "TEAM\r\r"},
      {"the visit ends at the first password", "TEAM\rYES\r"},
      {"the visit ends at the second password", "TEAM\rYES\rPW\r"},
  };
  // The cases share one directory. That works only because none of them may create a group; if one
  // did, the file check would fail for it and for those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunAgain(c.keys);
    EXPECT_EQ(dir.Read("KAVRO.GRP"), "");
    EXPECT_FALSE(Shows("Saving Password")) << Screen();
    EXPECT_TRUE(Log().empty());
  }
}

TEST_F(GroupScreensTest, AWrongPasswordNeverOpensAndWritesNothing) {
  StoreAlpha(50, 70);
  const std::string before = dir.Read("KAVRO.GRP");
  long told = 0;
  // The wait is measured in the time slept on the test clock, from the moment the message is out
  // to the moment the Enter prompt shows, so the test itself takes no real second.
  line->When("Incorrect password!", [&] { told = t.clock.slept_ms(); });
  line->When("< ENTER >", [&] {
    EXPECT_EQ(t.clock.slept_ms() - told, 1000) << "the wait after a first wrong password";
    line->Type("\r");
  });
  // SECRE is the right password less its last letter, so a comparison that stopped at the shorter
  // length would wrongly open the group.
  Run("ALPHA\rSECRE\r");
  EXPECT_EQ(Screen(), kOpening + "ALPHA\n" + kPassword + "XXXXX\nIncorrect password!\n{ENTER}");
  EXPECT_EQ(Log(), std::vector<std::string>{"GA: Password failure for Group Account ALPHA."});
  EXPECT_EQ(dir.Read("KAVRO.GRP"), before);
}

TEST_F(GroupScreensTest, EachWrongPasswordWaitsTwiceAsLongAndARightOneStartsAgain) {
  StoreAlpha(50, 70);
  std::vector<long> waits;
  // Each call is a complete visit with one wrong password, and appends the wait it met. The
  // doubling therefore has to come from the count kept in the failures file, not from anything the
  // menu remembers between tries.
  auto wrong = [&] {
    NewLine();
    long told = 0;
    line->When("Incorrect password!", [&] { told = t.clock.slept_ms(); });
    line->When("< ENTER >", [&] {
      waits.push_back(t.clock.slept_ms() - told);
      line->Type("\r");
    });
    Run("ALPHA\rWRONG\r");
  };
  for (int i = 0; i < 3; ++i) wrong();
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000}));

  // Another caller of the group has a wait of their own.
  setup.account_name = "ANN";
  waits.clear();
  wrong();
  // Failures are counted for the pair of group and account name: three failures by JOHN DOE leave
  // ANN at her first one, with a second to wait.
  EXPECT_EQ(waits, std::vector<long>{1000});
  setup.account_name = "JOHN DOE";

  // The right password opens the group at once, and the next wrong one
  // waits a second again.
  NewLine();
  // The three earlier waits were served in full, so the right password has nothing left to wait
  // for and the slept time must not move before the prompt.
  const long before = t.clock.slept_ms();
  line->When("GROUP OPTIONS", [&] { EXPECT_EQ(t.clock.slept_ms(), before); });
  Run("ALPHA\rSECRET\rQP\r");
  waits.clear();
  wrong();
  EXPECT_EQ(waits, std::vector<long>{1000});
}

TEST_F(GroupScreensTest, AWaitCutShortByAHangUpIsServedBeforeTheNextPasswordIsChecked) {
  StoreAlpha(50, 70);
  line->When("< ENTER >", [&] { line->Type("\r"); });
  Run("ALPHA\rWRONG\r");
  // The second wrong password's two seconds are cut short by a hang-up.
  NewLine();
  // The hang-up comes when the message is out, before the two seconds have passed, so the visit
  // ends without reaching the Enter prompt.
  line->When("Incorrect password!", [&] { line->HangUp(); });
  Run("ALPHA\rWRONG\r");
  EXPECT_TRUE(Screen().ends_with("Incorrect password!\n")) << Screen();
  // The count is already 2 although the wait was cut short, so a failure is recorded before its
  // wait begins and hanging up does not avoid it.
  EXPECT_EQ(ReadPasswordFailures(setup.failures_path, "ALPHA", "JOHN DOE", t.clock).count, 2u);
  // Hung up again during what is left of that wait: the password typed
  // is not checked, and nothing is counted or logged.
  NewLine();
  const std::size_t logged = Log().size();
  // The step waits for the masked entry and the line end as they are sent, so it acts after the
  // password is entered and before any answer to it.
  line->When("XXXXX\n\r", [&] { line->HangUp(); });
  Run("ALPHA\rWRONG\r");
  EXPECT_EQ(Screen(), kOpening + "ALPHA\n" + kPassword + "XXXXX\n");
  EXPECT_EQ(Log().size(), logged);
  EXPECT_EQ(ReadPasswordFailures(setup.failures_path, "ALPHA", "JOHN DOE", t.clock).count, 2u);
  // The next visit serves the whole wait before even the right password
  // opens the group.
  NewLine();
  long entered = 0;
  line->When("XXXXXX\n\r", [&] { entered = t.clock.slept_ms(); });
  line->When("GROUP OPTIONS ", [&] {
    // Two failures stand for 2000 ms, twice the first wait of 1000. The two visits cut short
    // earlier take nothing off it.
    EXPECT_EQ(t.clock.slept_ms() - entered, 2000);
    line->Type("QP\r");
  });
  Run("ALPHA\rSECRET\r");
  EXPECT_TRUE(Shows(kPassword + "XXXXXX\n{CLS}")) << Screen();
  EXPECT_EQ(ReadPasswordFailures(setup.failures_path, "ALPHA", "JOHN DOE", t.clock).count, 0u);
}

TEST_F(GroupScreensTest, NoPasswordIsCheckedWhileTheCountCannotBeRead) {
  StoreAlpha(50, 70);
  // A directory where the failures file should be makes reading the count fail. Even the right
  // password must then be refused, since the menu cannot know whether a wait is still owed.
  std::filesystem::create_directory(setup.failures_path);
  Run("ALPHA\rSECRET\r");
  EXPECT_EQ(Screen(), kOpening + "ALPHA\n" + kPassword +
                          "XXXXXX\nUnable to access group accounts, try again later.\n");
  EXPECT_EQ(Log(), std::vector<std::string>{"GA: Group account error, while opening."});
}

TEST_F(GroupScreensTest, EachPassCreditsTheDaysInterestOnceAndLeavingNamesTheCaller) {
  t.clock.Set(2027, 1, 5, 12, 0, 0);
  ResetTimeWindow(visit().term);
  StoreAlpha(10000, 0, Today() + 355, "ANN");  // day 360, across the new year
  // CX leads to a second pass without doing anything else. That pass must show 0 days and the same
  // 10,740, which proves that the first pass stored the new day together with the interest.
  Run("ALPHA\rSECRET\rCX\rQP\r");
  // 10 days at 5% a week: 10000 x e^(0.05 / 7 x 10).
  EXPECT_TRUE(Shows(MenuPass("10 day(s) ago, by ANN", "ALPHA", "10,740", "{14}0"))) << Screen();
  // Still ANN: the interest is written on the first pass, but the name changes only when the
  // caller leaves.
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "10,740", "{14}0"))) << Screen();
  EXPECT_EQ(GroupAt(1).Minutes, 10740);
  EXPECT_EQ(GroupAt(1).LastAccessDay, Today());
  EXPECT_EQ(GroupAt(1).LastAccessedBy, "JOHN DOE");

  RunAgain("ALPHA\rSECRET\rQP\r");
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by JOHN DOE", "ALPHA", "10,740", "{14}0")))
      << Screen();
  EXPECT_EQ(GroupAt(1).Minutes, 10740);
}

TEST_F(GroupScreensTest, TransfersSettleBothFilesAtOnce) {
  StoreAlpha(50, 70);
  // The group goes from 50 to 80 minutes and from 70 to 50 bytes, and the caller from 100 to 70
  // minutes and from 5000 to 5020 bytes. Using one deposit and one withdrawal covers both
  // directions and both units.
  Run("ALPHA\rSECRET\rTD\r30\rBW\r20\rQP\r");
  EXPECT_TRUE(Shows("You may deposit up to 100 minute(s) into the Group Account.\n"
                    "{15}Amount: {14}30\n"))
      << Screen();
  EXPECT_TRUE(Shows("You may withdraw up to 70 byte(s) from the Group Account.\n"
                    "{15}Amount: {14}20\n"))
      << Screen();
  EXPECT_EQ(GroupAt(1).Minutes, 80);
  EXPECT_EQ(GroupAt(1).Bytes, 50);
  EXPECT_EQ(Caller().Minutes, 70);
  EXPECT_EQ(Caller().Bytes, 5020);
  EXPECT_EQ(account().record, Caller());  // the visit's copy follows the file
  EXPECT_EQ(account().at_load, Caller());
  EXPECT_EQ(Log(), (std::vector<std::string>{"GA: Entered Group Account ALPHA.",
                                             "GA: Deposited 30 minute(s) to ALPHA.",
                                             "GA: Withedrew 20 byte(s) from ALPHA."}));
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "80", "{14}50"))) << Screen();
}

TEST_F(GroupScreensTest, RefusalsMoveNothing) {
  StoreAlpha(0, 70);
  SetAccount(0, 5000);
  // The bare Enters answer the pause after each refusal. TD and TW are refused before an amount is
  // asked for, since the minutes are 0 on both sides; BW asks first, and 71 is one more than the
  // group's 70.
  Run("ALPHA\rSECRET\rTD\r\rTW\r\rBW\r71\r\rQP\r");
  EXPECT_TRUE(Shows("{FIELD 2}TD\nYou don't have anything to deposit!\n"
                    "Go back to the previous menu and deposit something into your account!\n"
                    "{ENTER}"))
      << Screen();
  EXPECT_TRUE(Shows("{FIELD 2}TW\nYou don't have anything to withdraw!\n"
                    "You must first DEPOSIT before you can WITHDRAW!\n{ENTER}"))
      << Screen();
  EXPECT_TRUE(Shows("{15}Amount: {14}71\nMore than available!\n{ENTER}")) << Screen();
  EXPECT_EQ(GroupAt(1).Bytes, 70);
  EXPECT_EQ(Caller().Bytes, 5000);
  EXPECT_EQ(account().record.Bytes, 5000);
  // The one line is the entry to the group; a refusal is not logged.
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(GroupScreensTest, AWithdrawalIsBoundedByTheGroupAsTheFileHoldsIt) {
  StoreAlpha(50, 0);
  // While this caller types the amount, another node takes 45 of the 50
  // minutes: the check is made against the 5 left.
  line->When("Amount: ", [this] {
    GroupRecord alpha = GroupAt(1);
    alpha.Minutes = 5;
    dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 3)) + Encoded(alpha));
  });
  // 10 lies between the 5 now in the file and the 50 the screen offered, so it passes the shown
  // limit and can be refused only by a fresh look at the record.
  Run("ALPHA\rSECRET\rTW\r10\r\rQP\r");
  EXPECT_TRUE(Shows("You may withdraw up to 50 minute(s) from the Group Account.\n"
                    "{15}Amount: {14}10\nMore than available!\n{ENTER}"))
      << Screen();
  EXPECT_EQ(GroupAt(1).Minutes, 5);
  EXPECT_EQ(Caller().Minutes, 100);
  EXPECT_EQ(account().record.Minutes, 100);
  EXPECT_TRUE(Shows(MenuPass("0 day(s) ago, by ANN", "ALPHA", "5", "{14}0"))) << Screen();
}

TEST_F(GroupScreensTest, ATransferThatCannotReachTheAccountSaysNothingMoved) {
  StoreAlpha(50, 0);
  // The record number still points at JOHN DOE's record, so only a check of the name held there
  // can stop the transfer.
  setup.account_name = "SOMEONE ELSE";  // the record is not this caller's any more
  Run("ALPHA\rSECRET\rTD\r10\r\rQP\r");
  EXPECT_TRUE(Shows("{15}Amount: {14}10\n"
                    "Unable to reach the group account now, nothing was moved.\n{ENTER}"))
      << Screen();
  // The group must not keep the 10 minutes when the account's half cannot be written.
  EXPECT_EQ(GroupAt(1).Minutes, 50);
  EXPECT_EQ(account().record.Minutes, 100);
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
    // Both files are written anew for each case, so the first case's transfer does not shift the
    // second one's starting balances of 50 and 100.
    StoreAlpha(50, 0);
    SetAccount(100, 5000);
    NewLine();
    std::unique_ptr<OtherNodesLock> other;
    // The lock is taken when the amount is asked for, after the menu pass has done its own work on
    // the record, so the transfer is the first to meet it.
    line->When("Amount: ", [&] {
      other = std::make_unique<OtherNodesLock>(setup.group_path, kGroupRecordSize,
                                               kGroupRecordSize);
      ASSERT_TRUE(other->held());
    });
    line->When("Networking delay", [&] {
      // Either way the wait ends: the caller's Ctrl-X gives the transfer up, or the freed record
      // lets it go through.
      if (c.abandon)
        line->Type("\x18");
      else
        other->Release();
    });
    // The other node lets go once the caller has given the transfer up.
    if (c.abandon) {
      // The release comes before the Enter that goes on to the menu. Otherwise leaving would meet
      // the same lock and the count of delay messages below would be 2.
      line->When("nothing was moved.", [&] {
        other->Release();
        line->Type("\r");
      });
    }
    // This is the prompt after the transfer, since the search has already passed the first one.
    line->When("GROUP OPTIONS ", [&] { line->Type("QP\r"); });
    Run("ALPHA\rSECRET\rTD\r10\r");
    // Drops the lock if a failed step left it held, before the files are examined and the next
    // case rewrites them.
    other.reset();
    EXPECT_TRUE(Shows("{15}Amount: {14}10\n{14}KAVRO: Networking delay, please wait...\n"
                      "Hit Ctrl-X to abort save, and continue.\n"))
        << Screen();
    EXPECT_EQ(Count("Networking delay"), 1) << "leaving found the record free";
    EXPECT_EQ(Shows("nothing was moved."), c.abandon) << Screen();
    EXPECT_EQ(GroupAt(1).Minutes, c.group_after);
    EXPECT_EQ(Caller().Minutes, c.caller_after);
    EXPECT_EQ(account().record.Minutes, c.caller_after);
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
    // Without this the second case could find the first one's delay line and pass on it.
    dir.Remove("KVRLOG.1");
    NewLine();
    std::unique_ptr<OtherNodesLock> other;
    // QP is already queued, but the step runs before the menu gets to read it, so the lock is in
    // place when leaving writes the record.
    line->When("GROUP OPTIONS ", [&] {
      other = std::make_unique<OtherNodesLock>(setup.group_path, kGroupRecordSize,
                                               kGroupRecordSize);
      ASSERT_TRUE(other->held());
    });
    line->When("Networking delay", [&] {
      if (c.abandon)
        line->Type("\x18");
      else
        other->Release();
    });
    Run("ALPHA\rSECRET\rQP\r");
    other.reset();
    EXPECT_TRUE(Shows("QP\n{CLS}{14}KAVRO: Networking delay, please wait...\n")) << Screen();
    // Abandoning the wait also abandons the write of the name, so ANN stays; after the release
    // JOHN DOE is stored.
    EXPECT_EQ(GroupAt(1).LastAccessedBy, c.by_after);
    EXPECT_EQ(GroupAt(1).Minutes, 50);
    // The group's own line names what the wait was for.
    EXPECT_NE(dir.Read("KVRLOG.1").find("GA: Network delay while saving."), std::string::npos)
        << dir.Read("KVRLOG.1");
    // The personal account's area must not be logged for a delay on the group's record.
    EXPECT_EQ(dir.Read("KVRLOG.1").find("PA:"), std::string::npos);
  }
}

TEST_F(GroupScreensTest, CommandsWithBytesOff) {
  StoreAlpha(50, 70);
  setup.bytes_on = false;
  Run("ALPHA\rSECRET\rBD\r\rBW\r\rTX\r\rQX\r\rCX\rQP\r");
  // BD, BW, TX and QX give the four. TX and QX show that a right first letter is not enough, and
  // the byte commands count as unknown while bytes are off.
  EXPECT_EQ(Count("\nInvalid Command.\n{ENTER}"), 4) << Screen();
  EXPECT_TRUE(Shows("{10}      Bytes  : {8}N/A\n")) << Screen();
  // One prompt for each command typed: BD, BW, TX, QX, CX and QP.
  EXPECT_EQ(Count("[KAVRO] GROUP OPTIONS "), 6);  // CX only redraws
  EXPECT_EQ(GroupAt(1).Bytes, 70);
}

TEST_F(GroupScreensTest, TheVisitEndingAtThePromptLeavesWithoutAMessageAndStillWrites) {
  StoreAlpha(50, 70);
  Run("ALPHA\rSECRET\r");
  // Running out of keys must not be taken for an unknown command, so no such message stands
  // between the prompt and the closing pause.
  EXPECT_TRUE(Screen().ends_with(kPrompt + "\n{ENTER}")) << Screen();
  EXPECT_EQ(GroupAt(1).LastAccessedBy, "JOHN DOE");
}

TEST_F(GroupScreensTest, ChangingThePassword) {
  StoreAlpha(50, 70);
  // Three tries: an empty entry, which returns to the menu without a pause, then NEW against NEX,
  // which changes nothing, then NEW twice, which is stored. The extra Enters answer the pauses
  // after the last two.
  Run("ALPHA\rSECRET\rCP\r\rCP\rNEW\rNEX\r\rCP\rNEW\rNEW\r\rQP\r");
  EXPECT_TRUE(Shows("{FIELD 2}CP\nEnter New Password...: {FIELD 10}\n{CLS}")) << Screen();
  EXPECT_TRUE(Shows("Verify New Password..: {FIELD 10}XXX\n{4}"
                    "Passwords did NOT match, no update occured.\n{ENTER}"))
      << Screen();
  EXPECT_TRUE(Shows("{4}Password Updated.\n{ENTER}")) << Screen();
  EXPECT_TRUE(PasswordMatches(GroupAt(1), "NEW"));
  EXPECT_FALSE(PasswordMatches(GroupAt(1), "SECRET"));
}

TEST_F(GroupScreensTest, AClearTextRecordOpensAndCarriesADigestAfterLeaving) {
  GroupRecord alpha = Group("ALPHA", 5);
  const std::string clear = "OPENUP";
  // The old form keeps the length in the first byte and the characters after it, so OPENUP is a 6
  // followed by its six letters.
  alpha.Password[0] = static_cast<uint8_t>(clear.size());
  std::copy(clear.begin(), clear.end(), alpha.Password.begin() + 1);
  dir.Write("KAVRO.GRP", Encoded(alpha));
  Run("ALPHA\rOPENUP\rQP\r");
  // Checked on the whole file, so the clear text must be gone from it and not merely be ignored
  // when the record is read.
  EXPECT_EQ(dir.Read("KAVRO.GRP").find("OPENUP"), std::string::npos);
  EXPECT_TRUE(PasswordMatches(GroupAt(0), "OPENUP"));
  EXPECT_EQ(FormOf(GroupAt(0)), PasswordForm::kDigest);
}

TEST_F(GroupScreensTest, HelpScreen) {
  StoreAlpha(50, 70);
  Run("ALPHA\rSECRET\r?\r\rQP\r");
  EXPECT_TRUE(Shows(
      "{FIELD 2}?\nHelp!\n\nGroup Account Menu Help...\n{10}"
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
      << Screen();
}

TEST_F(GroupScreensTest, AnUnreachableFileIsReported) {
  // The directory does not exist, so the file can be neither opened nor created. This is told
  // apart from a file that is merely missing, which the first group's creation makes.
  setup.group_path = dir.File("nowhere/KAVRO.GRP");
  Run("ALPHA\r");
  EXPECT_EQ(Screen(), kOpening + "ALPHA\nUnable to access group accounts, try again later.\n");
  EXPECT_EQ(Log(), std::vector<std::string>{"GA: Group account error, while opening."});
}

// The main menu's G, with the setup the visit's settings and account give.
class GroupMenuTest : public ::testing::Test {
 protected:
  GroupMenuTest() {
    visit.settings.FPATH = dir.prefix();
    GroupRecord alpha = Group("ALPHA", 50, 70);
    // Accessed today, so no interest is added and the balances below are plain sums.
    alpha.LastAccessDay = static_cast<uint16_t>(DayNumber(t.clock));
    // An ASSERT cannot be used in a constructor, because it returns from the function it stands
    // in; EXPECT records the failure and goes on.
    EXPECT_TRUE(SetPassword(alpha, "SECRET", kMinimumPasswordCost));
    dir.Write("KAVRO.GRP", Encoded(alpha));
  }

  TempDir dir;
  TestTerminal t;
  TerminalParts& visit = t.visit;
  NullJournal journal;
};

TEST_F(GroupMenuTest, ADepositIsInBothFilesAtOnceAndTheSaveDoesNotRepeatIt) {
  dir.Write("KAVRO.USR",
            Encoded(CallerRecord("ANN", 1)) + Encoded(CallerRecord("JOHN DOE", 100, 5000)));
  ASSERT_TRUE(OpenAccount(AccountPath(dir.prefix()), "JOHN DOE", t.clock, visit.account).ok());
  ASSERT_EQ(visit.account.index, 1);

  // 30 of the caller's 100 minutes go to the group's 50, leaving 70 and 80.
  t.line->Type("ALPHA\rSECRET\rTD\r30\rQP\r");
  GroupAccounts(visit.term, visit.account, journal, kMinimumPasswordCost);
  const std::string& sent = t.line->sent();
  EXPECT_NE(sent.find("You may deposit up to 100 minute(s) into the Group Account."),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("SECRET"), std::string::npos);  // the entry shows X
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).Minutes, 80);
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).LastAccessedBy, "JOHN DOE");
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Minutes, 70);
  EXPECT_EQ(visit.account.record.Minutes, 70);

  // The save applies what changed since loading. Had the loaded copy stayed at 100 while the
  // account went to 70, it would take the 30 off again and leave 40.
  ASSERT_EQ(StoreAccount(AccountPath(dir.prefix()), t.clock, visit.account).status,
            AccountStatus::kSaved);
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Minutes, 70);
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Bytes, 5000);
  EXPECT_NE(dir.Read("KVRLOG.1").find("GA: Deposited 30 minute(s) to ALPHA."), std::string::npos);
}

TEST_F(GroupMenuTest, AfterAWithdrawalTheVisitHoldsTheRecordAsTheFileHoldsIt) {
  dir.Write("KAVRO.USR", Encoded(CallerRecord("JOHN DOE", 100, 5000)));
  ASSERT_TRUE(OpenAccount(AccountPath(dir.prefix()), "JOHN DOE", t.clock, visit.account).ok());
  // Another node of the same caller deposits 40 minutes and 60 bytes after
  // this node loaded the record.
  dir.Write("KAVRO.USR", Encoded(CallerRecord("JOHN DOE", 140, 5060)));

  t.line->Type("ALPHA\rSECRET\rTW\r20\rQP\r");
  GroupAccounts(visit.term, visit.account, journal, kMinimumPasswordCost);
  const AccountRecord in_file = AccountIn(dir.Read("KAVRO.USR"), 0);
  // 140 in the file plus the 20 withdrawn. Adding to the 100 loaded at the start would give 120
  // and lose the other node's 40.
  EXPECT_EQ(in_file.Minutes, 160);
  EXPECT_EQ(in_file.Bytes, 5060);
  EXPECT_EQ(visit.account.record, in_file);
  // Both copies take over the other node's deposit too, so the save below sees no difference and
  // leaves the record as it is.
  EXPECT_EQ(visit.account.at_load, in_file);
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).Minutes, 30);

  // The end of the visit has nothing left to move.
  ASSERT_EQ(StoreAccount(AccountPath(dir.prefix()), t.clock, visit.account).status,
            AccountStatus::kSaved);
  EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 0), in_file);
}

TEST(GroupPasswordCostTest, TheConfiguredCostStaysWithinTheFloorAndTheCeiling) {
  struct Case {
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

}  // namespace
}  // namespace kavro
