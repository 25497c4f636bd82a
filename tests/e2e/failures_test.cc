// Failures the door reports itself, on the real binary: the sysop's plain
// line on standard error (after the sysop's screen is given back when one
// is drawn) with the file, the system's reason and the user; the caller's
// one line; no network-delay wait for what no wait can clear; and no node
// journal left behind for a recovery to take for a crash, unless a
// reversal could not finish, which is said too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"
#include "tmux_session.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kNobody = 65534;
constexpr char kCallerLine[] = "The bank cannot open its records just now; please tell the sysop.";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool AnyJournal(const BbsDir& bbs, const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? bbs.path() : dir)) {
    if (entry.path().filename().string().starts_with("KVRJRNL")) return true;
  }
  return false;
}

// "(the door runs as USER); exit code N": the end of every failure line.
std::string Tail(std::optional<unsigned> uid, int code) {
  return " (the door runs as " + DoorUser(uid) + "); exit code " + std::to_string(code);
}

// The start-up failures a sysop meets first, each in a BBS directory of
// its own: FPATH the door may not write, KAVRO.USR a directory or a FIFO,
// the port's device missing.
struct StartUpFailure {
  std::string what;
  // Makes the failure in the BBS directory; returns the KAVRO.CFG lines.
  std::function<std::string(const BbsDir&)> make;
  bool other_user = false;  // the door as nobody when the test is root
  int code;
  // The sysop's line after "kavro: node 2: ", without its tail.
  std::function<std::string(const BbsDir&)> line;
};

std::vector<StartUpFailure> StartUpFailures() {
  return {
      {.what = "FPATH the door may not write",
       .make =
           [](const BbsDir& bbs) {
             const std::string data = bbs.File("data");
             std::filesystem::create_directory(data);
             chmod(data.c_str(), 0555);
             return "FPATH=" + data + "/\r\n";
           },
       .other_user = true,
       .code = 2,
       .line =
           [](const BbsDir& bbs) {
             return "cannot create " + bbs.File("data/KVRJRNL.2.");  // then the pid
           }},
      {.what = "KAVRO.USR a directory",
       .make =
           [](const BbsDir& bbs) {
             std::filesystem::create_directory(bbs.File("KAVRO.USR"));
             return std::string();
           },
       .code = 2,
       .line =
           [](const BbsDir& bbs) {
             return "cannot open " + bbs.File("KAVRO.USR") +
                    " for reading: it is a directory, not a file";
           }},
      {.what = "KAVRO.USR a FIFO",
       .make =
           [](const BbsDir& bbs) {
             mkfifo(bbs.File("KAVRO.USR").c_str(), 0644);
             return std::string();
           },
       .code = 2,
       .line =
           [](const BbsDir& bbs) {
             return "cannot open " + bbs.File("KAVRO.USR") +
                    " for reading: it is a FIFO, not a file";
           }},
      {.what = "the port's device missing",
       .make = [](const BbsDir& bbs) { return "PORT1=" + bbs.File("ttyS9") + "\r\n"; },
       .code = 1,
       .line =
           [](const BbsDir& bbs) {
             return "cannot open the caller's line COM1 (" + bbs.File("ttyS9") +
                    "): " + std::strerror(ENOENT);
           }},
  };
}

// A BBS directory the door can use as nobody too (the data directory of
// the FPATH case excepted), and the drop file of a caller who has been in
// today, on the line or at the local console.
struct Board {
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  Board() {
    lines[8] = bbs.path() + "/";
    chmod(bbs.path().c_str(), 0777);
  }
  ~Board() {
    // The test's own directory goes whole, whatever the case left in it.
    std::error_code ec;
    std::filesystem::permissions(bbs.File("data"), std::filesystem::perms::owner_all, ec);
  }
  void WriteVisit(const std::string& config, bool local) {
    std::vector<std::string> door = lines;
    if (local) door[4] = "0";
    bbs.WriteDoorFile(door);
    chmod(bbs.File("SFDOORS.DAT").c_str(), 0666);
    // A host that takes every transfer back.
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n" + config);
  }
};

// Nobody for a case that needs another user, when the test is root.
std::optional<unsigned> UserFor(bool other_user) {
  if (other_user && geteuid() == 0) return kNobody;
  return std::nullopt;
}

// Headless, standard error of its own: the line is there when the door
// has ended, and no journal is left.
TEST(Failures, EachStartUpFailureLeavesItsLineOnStandardErrorAndNoJournal) {
  for (const StartUpFailure& c : StartUpFailures()) {
    SCOPED_TRACE(c.what);
    Board board;
    const BbsDir& bbs = board.bbs;
    board.WriteVisit(c.make(bbs), false);
    const std::optional<unsigned> uid = UserFor(c.other_user);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.uid = uid;
    // A caller on standard I/O for the visits that get that far.
    options.link = CallerLink::kSocketStdio;
    DoorProcess door(options);
    EXPECT_EQ(door.Wait(), c.code);
    const std::string err = door.stderr_text();
    const std::string line = "kavro: node 2: the visit of JOHN DOE: " + c.line(bbs);
    ASSERT_TRUE(Has(err, line)) << err;
    const std::string rest = err.substr(err.find(line));
    EXPECT_TRUE(Has(rest.substr(0, rest.find('\n')), Tail(uid, c.code))) << err;
    EXPECT_EQ(Count(err, "; exit code "), 1) << "one line: " << err;
    EXPECT_FALSE(AnyJournal(bbs, c.what.starts_with("FPATH") ? bbs.File("data") : ""));
    // Where the caller's line was open, the caller was told in one line.
    EXPECT_EQ(Count(door.received(), kCallerLine), c.code == 2 ? 1 : 0) << door.received();
    // The line stays until the caller has read it: a host clears its
    // screen the moment the door is gone.
    if (c.code == 2) {
      const std::string after = door.received().substr(door.received().find(kCallerLine));
      EXPECT_TRUE(Has(after, "< ENTER >")) << after;
    }
  }
}

// With the sysop's screen drawn (a visit at the local console, in a tmux
// pane that is the door's terminal and standard error): the line is on
// that terminal once the door has ended and its screen is given back.
TEST(Failures, WithAConsoleEachStartUpFailureIsOnTheTerminalAfterTheEnd) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "setpriv is not installed, to run the door as nobody";
  for (const StartUpFailure& c : StartUpFailures()) {
    SCOPED_TRACE(c.what);
    Board board;
    const BbsDir& bbs = board.bbs;
    // A port is opened only for a caller on the line; every other failure
    // comes once the sysop's screen is drawn, at the local console.
    board.WriteVisit(c.make(bbs), c.code != 1);
    const std::optional<unsigned> uid = UserFor(c.other_user);
    std::string command = "exec ";
    if (uid) command += "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += ShellQuote(DoorBinary(uid.has_value())) + " " + ShellQuote(bbs.File("SFDOORS.DAT"));
    TmuxSession pane(bbs.path(), command);
    ASSERT_TRUE(pane.started());
    // A caller at the console is told too, and reads the line before the
    // pause lets the visit end.
    if (c.code == 2) {
      pane.WaitForScreen([](const ScreenRows& rows) {
        for (const std::string& row : rows)
          if (row.find("< ENTER >") != std::string::npos) return true;
        return false;
      });
      pane.SendKeys({"Enter"});
    }
    ASSERT_EQ(pane.WaitForExit(), c.code) << pane.CaptureText();
    std::string screen;
    for (const std::string& row : pane.CaptureWithHistory()) screen += row + "\n";
    const std::string line = "kavro: node 2: the visit of JOHN DOE: " + c.line(bbs);
    ASSERT_TRUE(Has(screen, line)) << screen;
    const std::string rest = screen.substr(screen.find(line));
    EXPECT_TRUE(Has(rest.substr(0, rest.find('\n')), Tail(uid, c.code))) << screen;
    // The status window went with the sysop's screen.
    EXPECT_FALSE(Has(screen, "Name: JOHN DOE")) << screen;
    EXPECT_FALSE(AnyJournal(bbs, c.what.starts_with("FPATH") ? bbs.File("data") : ""));
  }
}

// A KAVRO.USR the door may only read: the first settlement of the visit
// (the day's bookkeeping after the greeting, which takes the record's
// lock for writing) fails as a write does, never waiting for a network
// that is not the cause. Root runs the door as nobody on a file of
// root's; any other user has the file read-only for itself.
TEST(Failures, AReadOnlyAccountFileNeverEntersTheNetworkDelayWait) {
  Board board;
  const BbsDir& bbs = board.bbs;
  bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 20, 0));
  const std::string before = bbs.Read("KAVRO.USR");
  const std::optional<unsigned> uid = UserFor(true);
  ASSERT_EQ(chmod(bbs.File("KAVRO.USR").c_str(), uid ? 0644 : 0444), 0);
  board.WriteVisit("", false);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  options.uid = uid;
  const auto start = std::chrono::steady_clock::now();
  DoorProcess door(options);
  RunSteps(door, Greeting(false));
  EXPECT_EQ(door.Wait(), 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  const std::string line = "cannot open " + bbs.File("KAVRO.USR") +
                           " for reading and writing: " + std::strerror(EACCES) + Tail(uid, 5);
  EXPECT_FALSE(Has(door.received(), "Networking delay")) << door.received();
  EXPECT_EQ(Count(door.received(), kCallerLine), 1) << door.received();
  EXPECT_TRUE(Has(door.stderr_text(), "kavro: node 2: the visit of JOHN DOE: " + line + "\n")) << door.stderr_text();
  const std::string log = bbs.Read("KVRLOG.2");
  EXPECT_TRUE(Has(log, line)) << log;
  EXPECT_FALSE(Has(log, "Network delay")) << log;
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  EXPECT_FALSE(AnyJournal(bbs, ""));
  // Nothing was handed back: the BBS keeps its figures.
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], board.lines[15]);
}

// A KAVRO.LTO the door may only read: the jackpot is shown as it stands,
// but a pull, whose settlement moves minutes between the caller and the
// jackpot, fails whole as a write does: the caller keeps every minute and
// the jackpot is as it was, never paid from its floor without being
// debited.
TEST(Failures, AJackpotTheDoorMayOnlyReadMovesNothing) {
  Board board;
  const BbsDir& bbs = board.bbs;
  bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 20, 0));
  const std::optional<unsigned> uid = UserFor(true);
  ASSERT_EQ(chmod(bbs.File("KAVRO.USR").c_str(), 0666), 0);
  std::string jackpot(35, '\0');
  jackpot[0] = static_cast<char>(1000 & 0xFF);
  jackpot[1] = static_cast<char>(1000 >> 8);
  bbs.Write("KAVRO.LTO", jackpot);
  ASSERT_EQ(chmod(bbs.File("KAVRO.LTO").c_str(), uid ? 0644 : 0444), 0);
  const std::string usr = bbs.Read("KAVRO.USR");
  board.WriteVisit("", false);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  options.uid = uid;
  DoorProcess door(options);
  RunSteps(door, Greeting(false) + std::vector<Step>{{"MAIN MENU >", "s"},
                                                     {"The current jackpot is ", ""},
                                                     {"1,000", ""},
                                                     {"[**] SLOTS >", "p"}});
  EXPECT_EQ(door.Wait(), 5) << door.received();
  const std::string line = "cannot open " + bbs.File("KAVRO.LTO") +
                           " for reading and writing: " + std::strerror(EACCES) + Tail(uid, 5);
  EXPECT_TRUE(Has(door.stderr_text(), "kavro: node 2: the visit of JOHN DOE: " + line + "\n")) << door.stderr_text();
  EXPECT_EQ(bbs.Read("KAVRO.USR"), usr) << "the caller keeps every minute";
  EXPECT_EQ(bbs.Read("KAVRO.LTO"), jackpot);
  EXPECT_FALSE(AnyJournal(bbs, ""));
}

// A disk that starts failing under the visit's second deposit: the visit
// ends on the failed write, and the reversal of its first deposit fails
// too. The journal stays and the sysop reads so; the next visit's
// recovery puts the first deposit right.
TEST(Failures, AReversalThatCannotFinishKeepsTheJournalAndSaysSo) {
  Board board;
  const BbsDir& bbs = board.bbs;
  bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 20, 0));
  board.WriteVisit("", false);
  const std::vector<Step> deposit = {
      {"MAIN MENU >", "t"}, {"(D)eposit or (W)ithdraw: ", "d"}, {"Amount: ", "5\r"}};
  {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.env = {{"KAVRO_FAULT", "record.write@2+:eio"}};
    DoorProcess door(options);
    RunSteps(door, Greeting(false) + deposit + std::vector<Step>{{"< ENTER >", "\r"}} + deposit);
    EXPECT_EQ(door.Wait(), 101);
    const std::string err = door.stderr_text();
    const std::string cause = "cannot write " + bbs.File("KAVRO.USR") + ": " + std::strerror(EIO) +
                              " (the door runs as " + DoorUser() + ")";
    const std::string kept = cause + "; the journal " + bbs.File("KVRJRNL.2") +
                             " is kept, as the visit's transfers with the BBS could not all be "
                             "reversed now; the next visit puts them right";
    EXPECT_TRUE(Has(err, "kavro: node 2: the visit of JOHN DOE: " + cause + "; exit code 101\n")) << err;
    EXPECT_TRUE(Has(err, "kavro: node 2: the visit of JOHN DOE: " + kept + "\n")) << err;
    EXPECT_TRUE(Has(bbs.Read("KVRLOG.2"), kept)) << bbs.Read("KVRLOG.2");
    EXPECT_EQ(Count(door.received(), kCallerLine), 1) << door.received();
    EXPECT_TRUE(bbs.Exists("KVRJRNL.2"));
    EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 25);  // the first deposit, not yet put right
    EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], board.lines[15]);  // nothing handed back
  }
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  DoorProcess door(options);
  RunSteps(door, Greeting(false) + std::vector<Step>{{"MAIN MENU >", "q"}});
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 20);
  EXPECT_FALSE(bbs.Exists("KVRJRNL.2"));
  EXPECT_TRUE(Has(bbs.Read("CALLERS.TMP"), "RC: Transaction 1 reversed"))
      << bbs.Read("CALLERS.TMP");
}

}  // namespace
}  // namespace kavro_e2e
