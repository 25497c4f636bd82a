/*
 * Feeds record files and a journal built byte by byte in a temporary directory to the board
 * checks, and compares what they report. The helpers at the top encode one record each, so joining
 * their strings gives a file whose records are numbered from 0 in that order. Findings are mostly
 * compared as short strings of kind, record and field, in the order reported, so an extra finding
 * fails a test as surely as a missing one. The last test replaces the world in which journal
 * owners are judged, and looks for a problem or a note.
 */
#include "admin/verify.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "storage/password.h"
#include "testing/fake_owner_world.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// The buffer has the full record size before encoding, because the encoder writes through a bare
// pointer and cannot grow it.
std::string AccountBytes(const AccountRecord& r) {
  std::string bytes(kAccountRecordSize, '\0');
  EncodeAccount(r, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

std::string GroupBytes(const std::string& name) {
  GroupRecord g;
  g.Name = name;
  g.LastAccessDay = 10;
  EXPECT_TRUE(SetPassword(g, "PW", kMinimumPasswordCost));
  std::string bytes(kGroupRecordSize, '\0');
  EncodeGroup(g, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The defaults raise no finding by themselves, so a test changes only the field it is about.
AccountRecord Account(const std::string& name, int32_t minutes = 10) {
  AccountRecord r;
  r.Name = name;
  r.Minutes = minutes;
  r.LastVisitDay = 100;
  return r;
}

// The directory is declared before the board and therefore exists when the constructor body loads
// the board from it.
struct Fixture {
  TempDir dir;
  Board board;
  Fixture() { board = LoadBoard(dir.path(), ""); }
  Findings Accounts(const std::string& bytes) {
    dir.Write("KAVRO.USR", bytes);
    Findings f;
    CheckAccounts(AccountsFile(board), f);
    return f;
  }
};

// A finding without a field ends in a bare colon, as in "torn-tail@4:", and one about the file as
// a whole carries record -1.
std::vector<std::string> Kinds(const Findings& f) {
  std::vector<std::string> kinds;
  for (const Finding& p : f.problems) kinds.push_back(p.kind + "@" + std::to_string(p.record) + ":" + p.field);
  return kinds;
}

TEST(Verify, RecordsTheDoorWroteAreInOrder) {
  Fixture fx;
  AccountRecord saver = Account("JOHN DOE", 500);
  // Market minutes need a term start: the same kind of balance without one is the
  // "market-without-term" case below.
  saver.MarketMinutes = 40;
  saver.TermStartDay = 90;
  saver.MarketInterestDay = 95;
  EXPECT_TRUE(fx.Accounts(AccountBytes(saver) + AccountBytes(Account("JANE"))).problems.empty());
}

// Each fault in one record of an otherwise sound file, named by its
// record and field.
TEST(Verify, EachFaultOfAnAccountIsNamedByRecordAndField) {
  // A change to the record must encode it again into the bytes, which were made beforehand; a
  // change to the bytes alone can make states the encoder is not asked for.
  auto with = [](auto change) {
    AccountRecord r = Account("BAD");
    std::string bytes = AccountBytes(r);
    change(r, bytes);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bad;
    std::string kind;
  } cases[] = {
      {"negative minutes", with([](AccountRecord& r, std::string& b) { r.Minutes = -5; b = AccountBytes(r); }),
       "negative-balance@1:Minutes"},
      {"negative market bytes",
       with([](AccountRecord& r, std::string& b) { r.MarketBytes = -1; r.TermStartDay = 3; b = AccountBytes(r); }),
       "negative-balance@1:MarketBytes"},
      {"market without a term", with([](AccountRecord& r, std::string& b) { r.MarketMinutes = 9; b = AccountBytes(r); }),
       "market-without-term@1:TermStartDay"},
      {"bytes past the name", with([](AccountRecord&, std::string& b) { b[30] = 'x'; }), "name-padding@1:Name"},
      {"a length past the field", with([](AccountRecord&, std::string& b) { b[0] = 40; }), "name-length@1:Name"},
      {"a day past 365", with([](AccountRecord& r, std::string& b) { r.LastVisitDay = 400; b = AccountBytes(r); }),
       "day-out-of-range@1:LastVisitDay"},
      {"the same name twice", AccountBytes(Account("JANE")), "duplicate-name@1:Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fx;
    // The bad record sits between two sound ones, so the expected index 1 also shows that counting
    // starts at 0 and that checking JANE and ZED adds nothing.
    const Findings f = fx.Accounts(AccountBytes(Account("JANE")) + c.bad + AccountBytes(Account("ZED")));
    EXPECT_EQ(Kinds(f), std::vector<std::string>{c.kind});
    if (!f.problems.empty()) {
      EXPECT_NE(f.problems[0].text.find("record 1"), std::string::npos) << f.problems[0].text;
    }
  }
}

TEST(Verify, ATornTailAndTheLaterOfTwoNamesAreTold) {
  Fixture fx;
  const std::string a = AccountBytes(Account("A"));
  // Records 0 to 3 are A, B, A, A, and the 20 bytes left over are the start of record 4. Both
  // later copies of A are reported, the first of them pointing back to record 0.
  const Findings f = fx.Accounts(a + AccountBytes(Account("B")) + a + a + a.substr(0, 20));
  EXPECT_EQ(Kinds(f), (std::vector<std::string>{"torn-tail@4:", "duplicate-name@2:Name", "duplicate-name@3:Name"}));
  EXPECT_NE(f.problems[1].text.find("the same name as record 0"), std::string::npos);
}

TEST(Verify, GroupsNamesPasswordsAndSize) {
  Fixture fx;
  std::string lower = GroupBytes("ALPHA");
  lower[1] = 'a';
  std::string unreadable = GroupBytes("BETA");
  unreadable[15] = 11;  // a password length no clear text has and no digest marker
  // Four whole records come before the three stray bytes, hence a torn tail at 4, reported ahead
  // of the findings on single records.
  fx.dir.Write("KAVRO.GRP", GroupBytes("GAMMA") + lower + unreadable + GroupBytes("GAMMA") + "xyz");
  Findings f;
  CheckGroups(GroupsFile(fx.board), f);
  EXPECT_EQ(Kinds(f), (std::vector<std::string>{"torn-tail@4:", "lower-case-name@1:Name",
                                                 "password-unreadable@2:Password", "duplicate-name@3:Name"}));
}

TEST(Verify, TheJackpotFileHoldsOneWholeRecord) {
  // A whole record is 35 bytes: a four-byte jackpot, a name length, then the name and the rest.
  // Four FF bytes make the jackpot -1, and a length of 1 before "JANE" leaves "ANE" as bytes past
  // the name. The explicit string lengths keep the zero bytes, at which a plain literal would be
  // cut.
  const struct {
    std::string bytes;
    std::vector<std::string> kinds;
  } cases[] = {
      {std::string("\x10\x00\x00\x00\x04JANE", 9) + std::string(26, '\0'), {}},
      {"", {}},  // made a moment ago by a node that fills it next
      {std::string(20, '\0'), {"torn-tail@0:"}},
      {std::string("\xFF\xFF\xFF\xFF\x00", 5) + std::string(30, '\0'), {"negative-balance@0:Jackpot"}},
      {std::string("\x10\x00\x00\x00\x01JANE", 9) + std::string(26, '\0'), {"name-padding@0:WinnerName"}},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.dir.Write("KAVRO.LTO", c.bytes);
    Findings f;
    CheckJackpot(ReadJackpot(fx.board), f);
    EXPECT_EQ(Kinds(f), c.kinds);
  }
}

// The checks read, never write: a link is told and never followed.
TEST(Verify, ALinkBehindARecordFileIsToldNotOpened) {
  Fixture fx;
  // The target holds a negative balance, so following the link would add a second finding and fail
  // the comparison.
  fx.dir.Write("elsewhere", AccountBytes(Account("A", -1)));
  ASSERT_EQ(symlink(fx.dir.File("elsewhere").c_str(), fx.dir.File("KAVRO.USR").c_str()), 0);
  Findings f;
  CheckAccounts(AccountsFile(fx.board), f);
  EXPECT_EQ(Kinds(f), std::vector<std::string>{"symbolic-link@-1:"});
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// A journal no process holds is a dead visit's finding only once its
// owner is known gone: another machine's whose lease holds is a note.
TEST(Verify, AnUnlockedJournalWhoseLeaseHoldsIsNoDeadVisit) {
  Fixture fx;
  // The judging process is posed on "alpha" while the journal's owner is on "beta", so the verdict
  // has to rest on the age of the lease. The scope is declared after the world it refers to, and
  // so ends before it.
  FakeOwnerWorld here(OwnerOn("alpha", 100));
  const OwnerWorldScope scope(here);
  const JournalOwner elsewhere = OwnerOn("beta", 300);
  // The two ages lie one millisecond apart on either side of the limit: at exactly kLeasePastMs
  // the lease no longer holds.
  const struct {
    const char* name;
    int64_t lease_age_ms;
    bool dead;
  } cases[] = {
      {"lease holding", kLeasePastMs - 1, false},
      {"lease past", kLeasePastMs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx.dir.Write("KVRJRNL.4",
                 OwnedHeaderLines(4, elsewhere, "Ann", 0x5eed, here.WallMs() - c.lease_age_ms));
    Findings f;
    // No process locks the file, so FindJournals goes on to ask for the owner's verdict. Its
    // reason, when the owner may be alive, is what CheckJournals turns into the note sought below.
    CheckJournals(FindJournals(fx.board, f), f);
    const bool found = std::any_of(f.problems.begin(), f.problems.end(),
                                   [](const Finding& p) { return p.kind == "dead-journal"; });
    EXPECT_EQ(found, c.dead);
    const bool noted = std::any_of(f.notes.begin(), f.notes.end(), [](const std::string& n) {
      return n.find("holds its lease until") != std::string::npos;
    });
    EXPECT_EQ(noted, !c.dead);
  }
}

}  // namespace
}  // namespace kavro
