// kavro-admin end to end: the real binary on boards the door made and on
// boards with each fault planted, its report against the records and
// against a count of the usage log made apart from it, and its bulletin
// shown to callers by a visit of the real door.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "admin_run.h"
#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"
#include "socket_caller.h"

namespace kavro_e2e {
namespace {

using Json = nlohmann::json;
using namespace std::string_literals;

// Stores the low bytes of value, lowest first, over what r already holds: 300 (0x012C) with size 2
// becomes 2C 01. The string never grows here, so it must already be at least at + size long, and
// size may not pass 4, the width of value. Callers cast signed amounts to uint32_t, which keeps
// the bit pattern of a negative balance.
void Put(std::string& r, std::size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The 61 bytes of KAVRO.USR laid out by hand.
std::string Usr(const std::string& name, int16_t last_day, int32_t minutes, int32_t bytes, int32_t market_minutes = 0,
                int32_t market_bytes = 0, uint16_t term = 0, uint16_t interest = 0) {
  // Record supplies everything before byte 49. The four fields added below run without a gap: 49
  // to 52, 53 to 56, 57 to 58 and 59 to 60, which is the end of the 61 bytes.
  std::string r = Record(name, last_day, 0, minutes, bytes);
  Put(r, 49, static_cast<uint32_t>(market_minutes), 4);
  Put(r, 53, static_cast<uint32_t>(market_bytes), 4);
  Put(r, 57, term, 2);
  Put(r, 59, interest, 2);
  return r;
}

// The 128 bytes of KAVRO.GRP, with the password as clear text (as other
// programs wrote it; the door reads it).
std::string Grp(const std::string& name, int32_t minutes, int32_t bytes, uint16_t day = 100) {
  // Starting from all zeros means that whatever is not set below, such as the bytes from 36 to the
  // end, reads as zero.
  std::string r(128, '\0');
  // A length byte comes first, then the characters: ALPHA gives 5 and then bytes 1 to 5. A name
  // may take 14 characters at most, because byte 15 is the length of the password.
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[15] = 2;
  r.replace(16, 2, "PW");
  Put(r, 26, static_cast<uint32_t>(minutes), 4);
  Put(r, 30, static_cast<uint32_t>(bytes), 4);
  Put(r, 34, day, 2);
  return r;
}

// The jackpot takes 4 bytes, then come a length byte and room for 30 characters of the winner's
// name, 35 bytes in all. A longer winner would make the string grow past 35 and no longer be a
// well-formed file.
std::string Lto(int32_t jackpot, const std::string& winner) {
  std::string r(35, '\0');
  Put(r, 0, static_cast<uint32_t>(jackpot), 4);
  r[4] = static_cast<char>(winner.size());
  r.replace(5, winner.size(), winner);
  return r;
}

// Lines that begin with this prefix carry no date of their own; they stand below the stamped line
// of the visit they belong to.
const std::string kCont = std::string(10, ' ') + "\xDD";
// Gives one stamped line without its line end, so callers add the CR LF. The time is the same
// unless given, so the lines of one day are told apart by their order in the log and not by the
// clock.
std::string Stamped(const std::string& date, const std::string& text, const std::string& time = "10:00:00") {
  return "    KAVRO [" + date + "](" + time + ") " + text;
}

// A board as a quiet day leaves it: records the door could have written,
// a usage log of whole visits, KAVRO.CFG naming the log.
void WriteCleanBoard(const BbsDir& bbs) {
  bbs.Write("KAVRO.CFG", "USAGE=CALLERS.TMP\r\n");
  // JOHN DOE holds 40 market minutes and so needs a term day (95) and an interest day (99). JANE
  // has no market holdings, and her zero term is therefore in order.
  bbs.Write("KAVRO.USR", Usr("JOHN DOE", 100, 120, 5000, 40, 0, 95, 99) + Usr("JANE", 12, 7, 0));
  bbs.Write("KAVRO.GRP", Grp("ALPHA", 50, 10));
  bbs.Write("KAVRO.LTO", Lto(300, "JANE"));
  // The visit has both its entry and its exit. Without the second stamped line this board would
  // itself show the fault of a visit that never exited.
  bbs.Write("CALLERS.TMP", Stamped("2026.12.20", "User JANE entered KAVRO!") + "\r\n" + kCont +
                               "PA: Deposited 5 minute(s) to account.\r\n" +
                               Stamped("2026.12.20", "User JANE exited KAVRO.") + "\r\n");
}

// Sets the access and modification times back by the given seconds, for faults that need a file
// left over from earlier. The assertion returns only from this function: on failure the test is
// marked failed, but the caller carries on.
void Age(const std::string& path, int seconds) {
  const time_t then = time(nullptr) - seconds;
  struct utimbuf times = {then, then};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(AdminVerify, ABoardTheDoorMadeIsInOrder) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  std::vector<std::string> lines = SampleDoorLines();
  // The ninth line of the door file is pointed at this board's own directory, with the closing
  // slash, so that the door works on the temporary board.
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  DoorProcess door(options);
  // Each pair is a prompt to wait for and the keys to send once it has come. The order is that of
  // one visit: decline the two opening questions, deposit 5 minutes, then quit from the menu.
  for (const auto& [wait, type] : std::vector<std::pair<std::string, std::string>>{
           {"[y/N]", "n"}, {"Daily Lotto? ", "n"}, {"MAIN MENU >", "t"}, {"(D)eposit or (W)ithdraw: ", "d"},
           {"Amount: ", "5\r"}, {"< ENTER >", "\r"}, {"MAIN MENU >", "q"}}) {
    ASSERT_TRUE(door.Expect(wait)) << door.received() << door.stderr_text();
    door.Type(type);
  }
  // The door must have ended before the tool runs, since a visit still going would hold its
  // journal and the board would not yet be in its final state.
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
  // The log is named with -u because the KAVRO.CFG written above has no USAGE line.
  const AdminResult r = RunKavroAdmin({"-u", bbs.File("CALLERS.TMP"), "verify"}, bbs.path());
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Result: the bank's files are in order."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KAVRO.USR: 1 record(s) read"), std::string::npos) << r.out;
  // And the account as the door left it.
  const AdminResult shown = RunKavroAdmin({"--json", "accounts", "show", "JOHN DOE"}, bbs.path());
  ASSERT_EQ(shown.code, 0) << shown.err;
  // The board began without any KAVRO.USR, so the door opened this account itself, and the 5
  // minutes are exactly the deposit typed above.
  EXPECT_EQ(Json::parse(shown.out)["account"]["minutes"], 5);
}

// A visit running on another node holds its journal: that is no fault.
TEST(AdminVerify, AJournalWhoseVisitRunsIsNoFault) {
  BbsDir bbs;
  WriteCleanBoard(bbs);
  const int fd = open(bbs.File("KVRJRNL.2").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Zeroing the struct matters twice: a length of 0 makes the lock reach to the end of the file,
  // whatever its size, and locks of this kind require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // An open file description lock belongs to the descriptor and not to the process, so the test
  // can stand in for a running door. F_OFD_SETLK fails at once if the lock is taken and does not
  // wait.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  const AdminResult r = RunKavroAdmin({"verify"}, bbs.path());
  // Closing the only descriptor drops the lock but leaves the file in place. That is the state the
  // second run below must report as a dead visit's journal.
  close(fd);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("a visit on node 2 is running"), std::string::npos) << r.out;
  // Once its process is gone, the same journal is a dead visit's.
  const AdminResult dead = RunKavroAdmin({"verify"}, bbs.path());
  EXPECT_EQ(dead.code, 1);
  EXPECT_NE(dead.out.find("the journal of a visit that died"), std::string::npos) << dead.out;
}

// Each fault on its own clean board: exit 1, the fault named, and nothing
// of the board changed.
TEST(AdminVerify, EachFaultPlantedIsNamed) {
  const std::string a = Usr("JOHN DOE", 100, 120, 5000, 40, 0, 95, 99);
  // The member what labels a failure, plant alters a clean board, kind is compared with the JSON
  // report, and says is looked for in the plain text. Lambdas that capture by reference use the
  // record a above, so it must outlive the table.
  const struct {
    const char* what;
    std::function<void(const BbsDir&)> plant;
    const char* kind;
    const char* says;
  } cases[] = {
      {"a torn tail", [&](const BbsDir& b) { b.Write("KAVRO.USR", a + a.substr(0, 30)); }, "torn-tail",
       "ends with 30 byte(s) of a record of 61"},
      {"a torn group", [](const BbsDir& b) { b.Write("KAVRO.GRP", Grp("ALPHA", 1, 1) + "xx"); }, "torn-tail",
       "KAVRO.GRP ends with 2 byte(s)"},
      {"a short jackpot", [](const BbsDir& b) { b.Write("KAVRO.LTO", "\x10\x00\x00"s); }, "torn-tail",
       "KAVRO.LTO holds 3 byte(s)"},
      {"a name not padded",
       [&](const BbsDir& b) {
         std::string r = a;
         // Byte 20 lies beyond the eight characters of JOHN DOE but still inside the name field.
         // The name therefore reads as before, and only the padding is at fault.
         r[20] = 'Q';
         b.Write("KAVRO.USR", r);
       },
       "name-padding", "record 0 (\"JOHN DOE\"), field Name: byte 20"},
      {"two records with one name", [&](const BbsDir& b) { b.Write("KAVRO.USR", a + Usr("JANE", 1, 1, 1) + a); },
       "duplicate-name", "record 2 (\"JOHN DOE\"), field Name: the same name as record 0"},
      {"a negative balance", [](const BbsDir& b) { b.Write("KAVRO.USR", Usr("JANE", 12, -7, 0)); },
       "negative-balance", "record 0 (\"JANE\"), field Minutes: -7, below 0"},
      {"a negative group", [](const BbsDir& b) { b.Write("KAVRO.GRP", Grp("ALPHA", 1, -9)); }, "negative-balance",
       "KAVRO.GRP record 0 (\"ALPHA\"), field Bytes: -9"},
      {"a money market with no term", [](const BbsDir& b) { b.Write("KAVRO.USR", Usr("JANE", 12, 7, 0, 30)); },
       "market-without-term", "field TermStartDay: 0 (no term begun)"},
      {"a dead visit's journal", [](const BbsDir& b) { b.Write("KVRJRNL.3", "torn"); }, "dead-journal",
       "KVRJRNL.3: the journal of a visit that died"},
      {"an owner mark left set",
       [](const BbsDir& b) { b.Write("KVRMARK.GRP", std::string(32, '\0') + std::string(32, '\x01')); },
       "mark-set", "the mark of KAVRO.GRP record 1 holds damaged bytes"},
      {"an older door's pin slot left set",
       [](const BbsDir& b) { b.Write("KVRPIN.USR", std::string(64, '\0') + std::string(64, '\x01')); },
       "pin-slot-set", "the slot of KAVRO.USR record 1"},
      {"an answers file left", [](const BbsDir& b) { b.Write("KVROUT.4", ""); }, "answers-file",
       "KVROUT.4: answers for node 4"},
      {"a temporary door file",
       [](const BbsDir& b) {
         // A pid no process can have (beyond the kernel's pid_max).
         b.Write(".kavro-2000000000-1.tmp", "x");
         Age(b.File(".kavro-2000000000-1.tmp"), 3600);
       },
       "temporary-file", "a temporary file of process 2000000000, which has ended"},
      {"a stale KAVRO.LCK",
       [](const BbsDir& b) {
         b.Write("KAVRO.LCK", "");
         Age(b.File("KAVRO.LCK"), 3600);
       },
       "stale-lock-file", "KAVRO.LCK was left"},
      {"a visit that never exited",
       [](const BbsDir& b) {
         b.Write("CALLERS.TMP", Stamped("2026.12.20", "User JANE entered KAVRO!") + "\r\n" + kCont +
                                    "PA: Deposited 5 minute(s) to account.\r\n" +
                                    Stamped("2026.12.20", "User BOB entered KAVRO!") + "\r\n" +
                                    Stamped("2026.12.20", "User BOB exited KAVRO.") + "\r\n");
       },
       "visit-without-exit", "CALLERS.TMP line 1: 2026-12-20 10:00:00 the visit of JANE entered and never exited"},
      {"a link behind KAVRO.USR",
       [&](const BbsDir& b) {
         b.Write("ELSEWHERE", a);
         // The plain file has to go first, because symlink fails when the name already exists. The
         // target holds a good record, so the link itself is the one thing to report.
         std::remove(b.File("KAVRO.USR").c_str());
         ASSERT_EQ(symlink(b.File("ELSEWHERE").c_str(), b.File("KAVRO.USR").c_str()), 0);
       },
       "symbolic-link", "KAVRO.USR is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for every case keeps one planted fault from showing up in the next case's
    // count of problems.
    BbsDir bbs;
    WriteCleanBoard(bbs);
    c.plant(bbs);
    // Taken after planting, so the fault is part of the state that both runs below must leave as
    // it was.
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* name : {"KAVRO.USR", "KAVRO.GRP", "KAVRO.LTO", "CALLERS.TMP", "KVRPIN.USR",
                             "KVRMARK.GRP", "KAVRO.LCK"})
      before.emplace_back(name, bbs.Read(name));
    // Given the door directory, the tool names each file by its whole path.
    const AdminResult r = RunKavroAdmin({"-d", bbs.path(), "verify"}, "/");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("PROBLEM: ") + bbs.path() + "/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    const AdminResult j = RunKavroAdmin({"verify", "--json"}, bbs.path());
    EXPECT_EQ(j.code, 1);
    const Json doc = Json::parse(j.out);
    EXPECT_EQ(doc["schema"], 1);
    // Exactly one problem is allowed, so a fault that sets off a second finding fails here too.
    // The assertion also guards the index 0 used on the next line.
    ASSERT_EQ(doc["problems"].size(), 1u) << j.out;
    EXPECT_EQ(doc["problems"][0]["kind"], c.kind);
    for (const auto& [name, bytes] : before) EXPECT_EQ(bbs.Read(name), bytes) << name;
  }
}

// The report's holdings are the sums of the records, whatever they hold.
TEST(AdminReport, TotalsEqualTheSumOfTheRecords) {
  BbsDir bbs;
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(7);
  // Amounts reach the largest value a signed 32-bit field can hold. The sum of 3000 of them runs
  // to trillions, far beyond 32 bits, which is why the totals below are int64_t and why a narrower
  // sum in the tool would be caught.
  std::uniform_int_distribution<int32_t> amount(0, 2147483647);
  std::string usr, grp;
  int64_t minutes = 0, bytes = 0, market_minutes = 0, market_bytes = 0, group_minutes = 0, group_bytes = 0;
  for (int i = 0; i < 3000; ++i) {
    const int32_t m = amount(random), b = amount(random), mm = amount(random) % 1000, mb = amount(random);
    usr += Usr("CALLER " + std::to_string(i), 5, m, b, mm, mb, 3, 4);
    minutes += m;
    bytes += b;
    market_minutes += mm;
    market_bytes += mb;
  }
  for (int i = 0; i < 200; ++i) {
    const int32_t m = amount(random), b = amount(random);
    grp += Grp("G" + std::to_string(i), m, b);
    group_minutes += m;
    group_bytes += b;
  }
  bbs.Write("KAVRO.USR", usr);
  bbs.Write("KAVRO.GRP", grp);
  bbs.Write("KAVRO.LTO", Lto(4321, "JANE"));
  // The limit of 3 applies to the list of largest accounts alone; the holdings must still cover
  // all 3000 accounts and 200 groups.
  const AdminResult r = RunKavroAdmin({"report", "--json", "--top", "3"}, bbs.path());
  ASSERT_EQ(r.code, 0) << r.err;
  const Json doc = Json::parse(r.out);
  const Json& h = doc["holdings"];
  EXPECT_EQ(h["accounts"]["count"], 3000);
  EXPECT_EQ(h["accounts"]["minutes"], minutes);
  EXPECT_EQ(h["accounts"]["bytes"], bytes);
  EXPECT_EQ(h["money_markets"]["minutes"], market_minutes);
  EXPECT_EQ(h["money_markets"]["bytes"], market_bytes);
  EXPECT_EQ(h["groups"]["count"], 200);
  EXPECT_EQ(h["groups"]["minutes"], group_minutes);
  EXPECT_EQ(h["groups"]["bytes"], group_bytes);
  EXPECT_EQ(h["jackpot"]["minutes"], 4321);
  // The jackpot is held in minutes, so 4321 is added here and has no part in the total of bytes.
  EXPECT_EQ(h["total"]["minutes"], minutes + market_minutes + group_minutes + 4321);
  EXPECT_EQ(h["total"]["bytes"], bytes + market_bytes + group_bytes);
  EXPECT_TRUE(doc["period"].is_null());  // no usage log named
  ASSERT_EQ(doc["largest_accounts"].size(), 3u);
  EXPECT_GE(doc["largest_accounts"][0]["total_minutes"], doc["largest_accounts"][1]["total_minutes"]);
}

// A month of a busy board's usage log, every kind of line the door writes
// (and near misses, other programs' lines, a recovery told twice).
std::string MonthOfUsageLog(unsigned seed) {
  std::mt19937 random(seed);
  // Gives a number from 0 to n - 1, so a test such as pick(20) == 0 comes true about once in
  // twenty draws.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto amount = [&]() {
    const int n = pick(100000);
    // Thousands separators as the door writes them.
    std::string digits = std::to_string(n), out;
    // A comma goes before a digit when the count of digits left is a multiple of three. For 12345
    // that happens at i = 2, with 3 left, giving 12,345. The test i > 0 keeps 123 from becoming
    // ,123.
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    // About half the amounts go without separators, so a reader of the log has to take both 12345
    // and 12,345 as the same figure.
    return pick(2) ? out : std::to_string(n);
  };
  const char* units[] = {" minute(s)", " byte(s)"};
  std::string log = kCont + "PA: Deposited 77 minute(s) to account.\r\n";  // before any stamp
  // Counts on through the whole month, so each recovery has its own journal number and a repeated
  // number always means the same recovery told again.
  int journal = 0;
  for (int day = 1; day <= 31; ++day) {
    char date[16];
    std::snprintf(date, sizeof date, "2026.12.%02d", day);
    for (int visit = 0; visit < 40; ++visit) {
      const std::string name = "CALLER " + std::to_string(pick(50));
      // A recovery is written before the entry line of the visit that follows. Its lines carry no
      // stamp, so the stamped line above them, if there is one, belongs to what came earlier.
      if (pick(20) == 0) {
        const std::string j = "RC: Putting right the visit of X on node 1 (journal " + std::to_string(++journal) + ").";
        // Kept in a variable because the second telling below must repeat the same amount; drawing
        // it again would make the two tellings differ.
        const std::string rev = "account record 3 changed by -" + std::to_string(pick(50)) + " minute(s) and 0 byte(s).";
        log += kCont + j + "\r\n" + kCont + "RC: Transaction 5 reversed: " + rev + "\r\n";
        log += kCont + "RC: Shortfall of 4 minute(s) and 0 byte(s): account record 3 no longer held them.\r\n";
        // The repeat has the same journal number, transaction and amount as the first telling. A
        // count that takes both would report one reversal and one shortfall too many.
        if (pick(2)) {  // told again by a recovery cut short
          log += kCont + j + "\r\n" + kCont + "RC: Transaction 5 reversed (by a recovery cut short): " + rev + "\r\n";
          log += kCont + "RC: Shortfall of 4 minute(s) and 0 byte(s): account record 3 no longer held them.\r\n";
        }
      }
      log += Stamped(date, "User " + name + " entered KAVRO!") + "\r\n";
      // The count is drawn once, at the start, so a visit has from 0 to 7 events; a visit with
      // none is only an entry and an exit.
      for (int e = pick(8); e > 0; --e) {
        // Draws 0 to 13, and 13 falls to the default, so each kind of line is equally likely.
        switch (pick(14)) {
          case 0: log += kCont + "PA: Deposited " + amount() + units[pick(2)] + " to account.\r\n"; break;
          case 1: log += kCont + "PA: Withdrew " + amount() + units[pick(2)] + " from account.\r\n"; break;
          case 2: log += kCont + "MM: Deposited " + amount() + units[pick(2)] + " to Money Market.\r\n"; break;
          case 3: log += kCont + "MM: Withdrew " + amount() + units[pick(2)] + " from Money Market.\r\n"; break;
          case 4: log += kCont + "GA: Deposited " + amount() + " minute(s) to ALPHA.\r\n"; break;
          // The spelling Withedrew is part of the test data, as is occured in the default case.
          // Tidying either would change the line that both counters read.
          case 5: log += kCont + "GA: Withedrew " + amount() + " byte(s) from BETA TEAM.\r\n"; break;
          case 6: log += kCont + "SM: User just won " + std::to_string(pick(70)) + "\r\n"; break;
          case 7: log += kCont + "LG: User just won 15\r\n" + kCont + "LO: User just won 20\r\n"; break;
          case 8: log += kCont + "SL: User just won 40\r\n"; break;
          case 9: log += kCont + "SL: *** JACKPOT *** " + std::to_string(pick(5000)) + "\r\n"; break;
          case 10: log += kCont + "EM: Emergency Time Issued.\r\n"; break;
          case 11: log += kCont + "PA: Deposited 5 minute(s) to Money Market.\r\n"; break;  // no such line
          case 12: log += "Node 4 logoff\r\n"; break;                                        // another program's
          default: log += kCont + "TO: Timeout/Out of Time occured.\r\n"; break;
        }
      }
      log += Stamped(date, "User " + name + " exited KAVRO.") + "\r\n";
      // Unlike the events of a visit, these lines have their own stamps and stand after the exit,
      // outside any visit.
      if (pick(30) == 0) {
        log += Stamped(date, "SY: Grant of " + std::to_string(pick(100)) + " minute(s) and " + std::to_string(pick(9)) +
                                 " byte(s) to account " + name + " by root: a gift") + "\r\n";
        log += Stamped(date, "SY: Levy of 3 minute(s) and 0 byte(s) from account " + name + " by root: x") + "\r\n";
        log += Stamped(date, "SY: Forfeit of 2 minute(s) and 1 byte(s) with the removal of account Y by root: z") +
               "\r\n";
        log += Stamped(date, "SY: Jackpot set from 500 to " + std::to_string(pick(1000)) + " minute(s) by root: w") +
               "\r\n";
      }
    }
  }
  return log;
}

TEST(AdminReport, PeriodFiguresEqualAnIndependentCountOfTheUsageLog) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "USAGE=CALLERS.TMP\r\n");
  bbs.Write("CALLERS.TMP", MonthOfUsageLog(11));
  const std::string script = std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/admin_count.py";
  // The flags go to kavro-admin, while from and to give the script the same period as plain
  // numbers, with 0 for an open end. The dotted date in the third case checks that both ways of
  // writing a date are taken. In the last, 3 days counted back from 31 December include that day
  // itself: 29, 30 and 31.
  const struct {
    std::vector<std::string> flags;
    std::string from, to;
  } periods[] = {
      {{}, "0", "0"},
      {{"--since", "2026-12-05", "--until", "2026-12-11"}, "20261205", "20261211"},
      {{"--since", "2026.12.30"}, "20261230", "0"},
      {{"--days", "3"}, "20261229", "20261231"},  // today is 31 December below
  };
  for (const auto& p : periods) {
    SCOPED_TRACE(p.from + " " + p.to);
    std::vector<std::string> args = {"report", "--json"};
    args.insert(args.end(), p.flags.begin(), p.flags.end());
    // The last argument fixes the tool's idea of today, without which --days 3 would move with the
    // real date and miss December 2026.
    const AdminResult admin = RunKavroAdmin(args, bbs.path(), "@2026-12-31 12:00:00");
    ASSERT_EQ(admin.code, 0) << admin.err;
    const AdminResult counted = RunProgram({"/usr/bin/python3", script, bbs.File("CALLERS.TMP"), p.from, p.to}, bbs.path());
    ASSERT_EQ(counted.code, 0) << counted.err;
    const Json mine = Json::parse(admin.out)["period"];
    const Json theirs = Json::parse(counted.out);
    // A period without lines would make every figure zero on both sides, and the comparison below
    // would then prove nothing.
    ASSERT_GT(theirs["lines"], 0);
    // The keys come from the script, so a figure that only the tool reports is not compared. A key
    // the tool lacks makes at() throw, which fails the test.
    for (const auto& [key, value] : theirs.items()) EXPECT_EQ(mine.at(key), value) << key;
  }
}

// The bulletin as written, and as a visit of the real door shows it: code
// page 437 as it is, or each glyph as UTF-8.
TEST(AdminBulletin, ShownByTheDoorInEachCharacterSet) {
  BbsDir board;
  board.Write("KAVRO.CFG", "USAGE=CALLERS.TMP\r\nJKPOT=100\r\n");
  // Savers rank by account and market minutes together: ANN has 2000, J\x81RGEN 900 + 100 = 1000
  // and BOB 10. The records stand in another order, so a list left unsorted would not match.
  board.Write("KAVRO.USR", Usr("J\x81RGEN", 350, 900, 0, 100, 0, 340, 350) + Usr("ANN", 350, 2000, 0) +
                               Usr("BOB", 350, 10, 0));
  board.Write("KAVRO.LTO", Lto(4321, "BOB"));
  // ANN's 9000 is the larger win, but 10 December is twelve days before the report's date and so
  // outside the week. BOB's 70 at the Slot-Machines beats his 20 of the same visit.
  board.Write("CALLERS.TMP", Stamped("2026.12.10", "User ANN entered KAVRO!") + "\r\n" + kCont +
                                 "SL: *** JACKPOT *** 9000\r\n" + Stamped("2026.12.10", "User ANN exited KAVRO.") +
                                 "\r\n" + Stamped("2026.12.20", "User BOB entered KAVRO!") + "\r\n" + kCont +
                                 "SM: User just won 70\r\n" + kCont + "LO: User just won 20\r\n" +
                                 Stamped("2026.12.20", "User BOB exited KAVRO.") + "\r\n");
  const AdminResult r =
      RunKavroAdmin({"report", "--bulletin", board.File("KVRBULL.ANS")}, board.path(), "@2026-12-22 12:00:00");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string rule(60, '\xC4');
  // Each name is padded to 40 bytes before its amount: ANN with 37 spaces, J\x81RGEN with 34. The
  // padding counts bytes of code page 437, where the accented letter is a single byte.
  const std::string bulletin =
      "\x1b[1;33mKAVRO Bank Bulletin\x1b[0;37m  2026-12-22\r\n"
      "\x1b[1;30m" + rule + "\r\n"
      "\x1b[1;37mThe richest savers\r\n"
      "\x1b[1;36m  1. \x1b[1;32mANN" + std::string(37, ' ') + "\x1b[1;33m 2,000 minute(s)\r\n"
      "\x1b[1;36m  2. \x1b[1;32mJ\x81RGEN" + std::string(34, ' ') + "\x1b[1;33m 1,000 minute(s)\r\n"
      "\x1b[1;36m  3. \x1b[1;32mBOB" + std::string(37, ' ') + "\x1b[1;33m 10 minute(s)\r\n"
      "\r\n"
      "\x1b[1;37mThe jackpot: \x1b[1;33m4,321 minute(s)\r\n"
      "\x1b[1;37mIts last winner: \x1b[1;36mBOB\r\n"
      "\r\n"
      "\x1b[1;37mThe week's biggest win: \x1b[1;36mBOB\x1b[0;37m won \x1b[1;33m70 minute(s)\x1b[0;37m at the "
      "Slot-Machines, 2026-12-20\r\n"
      "\x1b[1;30m" + rule + "\x1b[0;37m\r\n";
  // Asserted and not merely expected, because the rest of the test feeds this same text to the
  // door and would mean little if the tool had written something else.
  ASSERT_EQ(board.Read("KVRBULL.ANS"), bulletin);

  // The door shows it as its news screen: each line's CR LF becomes the
  // door's LF CR, and a UTF-8 caller gets the glyphs.
  auto shown = [&](bool utf8) {
    std::string out, line;
    for (std::size_t i = 0; i < bulletin.size(); ++i) {
      if (bulletin.compare(i, 2, "\r\n") == 0) {
        out += line + "\n\r";
        line.clear();
        // Steps over the LF of the pair just handled. Text after the last CR LF would be dropped,
        // but the bulletin ends with one, so nothing is lost.
        ++i;
      } else if (utf8 && bulletin[i] == '\xC4') {
        line += "─";
      } else if (utf8 && bulletin[i] == '\x81') {
        line += "ü";
      } else {
        line += bulletin[i];
      }
    }
    return out;
  };
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "CP437");
    // This directory has no account records, which is why the expected opening text below tells of
    // a new account for JOHN DOE.
    BbsDir dir;
    std::vector<std::string> door_lines = SampleDoorLines();
    door_lines[8] = dir.path() + "/";
    dir.WriteDoorFile(door_lines);
    // Only CHSET differs between the two rounds, so a difference in the bytes shown comes from the
    // character set alone.
    dir.Write("KAVRO.CFG", "PORT1=FD:3\r\nTELNT=OFF\r\nCHSET="s + (utf8 ? "UTF8" : "CP437") + "\r\n");
    dir.Write("KAVRO.ANS", bulletin);
    SocketDoorOptions options;
    options.cwd = dir.path();
    options.args = {dir.File("SFDOORS.DAT")};
    options.client.answers = false;
    SocketCaller caller(options);
    ASSERT_TRUE(caller.Expect("< ENTER >")) << caller.raw() << caller.stderr_text();
    const std::string before =
        "Active at 14,400 bps on Node 2.\n\r\x1b[1;32mPlease wait, accessing your account...\n\r"
        "\x1b[1;37mCreating new account for: \x1b[1;33mJOHN DOE\x1b[1;32m\n\r";
    // Compares everything received from the first byte up to the prompt, so a stray byte, a
    // missing colour code or a wrong line end fails the test.
    EXPECT_EQ(caller.raw(), before + shown(utf8) + "\x1b[1;37m< ENTER >");
    // From here on the visit is only brought to its normal end, so that the exit code shows the
    // door finished properly after the bulletin.
    caller.Enter(EnterStyle::kCr);
    ASSERT_TRUE(caller.Expect("[y/N]"));
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("Daily Lotto? "));
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("MAIN MENU >"));
    caller.Type("q");
    EXPECT_EQ(caller.Wait(), 0);
  }
}

TEST(AdminCommands, ExitCodesAndListings) {
  BbsDir bbs;
  WriteCleanBoard(bbs);
  // An empty says is found in every output, so those rows check the exit code alone: 3 for a name
  // not found and 2 for a command, option or date that is not valid. Account names must match in
  // case (jane gives 3), while group names need not (alpha finds ALPHA).
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"accounts", "list"}, 0, "2 of 2 account(s)"},
      {{"accounts", "list", "--name", "j*", "--idle", "300"}, 0, "1 of 2 account(s)"},
      {{"accounts", "show", "JANE"}, 0, "Account JANE (record 1"},
      {{"accounts", "show", "jane"}, 3, ""},
      {{"groups", "show", "alpha"}, 0, "Group ALPHA (record 0"},
      {{"groups", "show", "OMEGA"}, 3, ""},
      {{"jackpot", "show"}, 0, "The jackpot:     300 minute(s)"},
      {{"accounts", "list", "--sort", "size"}, 2, ""},
      {{"report", "--since", "2026-02-30"}, 2, ""},
      {{"frobnicate"}, 2, ""},
      {{"verify"}, 0, "Result: the bank's files are in order."},
  };
  for (const auto& c : cases) {
    // The fixed date decides the --idle row. 22 December is day 356 of 2026, so last days 100 and
    // 12 make 256 and 344 days idle, and a limit of 300 keeps JANE alone. All rows share one
    // board, so the closing verify also shows that the commands before it left the files in order.
    const AdminResult r = RunKavroAdmin(c.args, bbs.path(), "@2026-12-22 12:00:00");
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // From elsewhere, given the door directory.
  const AdminResult list = RunKavroAdmin({"-d", bbs.path(), "--json", "accounts", "list", "--top", "1"}, "/");
  ASSERT_EQ(list.code, 0) << list.err;
  const Json doc = Json::parse(list.out);
  EXPECT_EQ(doc["schema"], 1);
  ASSERT_EQ(doc["accounts"].size(), 1u);
  // With --top 1 the single account returned must be the first in the listing's default order, and
  // its market figures must come through as well.
  EXPECT_EQ(doc["accounts"][0]["name"], "JOHN DOE");
  EXPECT_EQ(doc["accounts"][0]["market"]["minutes"], 40);
}

}  // namespace
}  // namespace kavro_e2e
