// Symbolic links behind the names the door writes, each to a scratch file
// in another directory the test made: the door never writes through a link
// to a file of its own, and the visit goes on as that file's failure says,
// the log saying why; the drop file and MODUSER.DAT are written through a
// link only when it and the file it leads to are the door's user's, in a
// directory no one else may write in, and otherwise nothing is handed back
// and no transfer with the BBS is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kScratch[] = "scratch: the door must leave this as it is\r\n";

struct Step {
  std::string wait_for;
  std::string type;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The caller has been in today: no daily lotto comes before the menu.
const std::vector<Step> kGreeting = {{"[y/N]", "n"}};
const std::vector<Step> kDeposit = {{"MAIN MENU >", "t"},
                                    {"(D)eposit or (W)ithdraw: ", "d"},
                                    {"Amount: ", "5\r"},
                                    {"< ENTER >", "\r"}};
const std::vector<Step> kSlots = {{"MAIN MENU >", "s"},
                                  {"[**] SLOTS >", "p"},
                                  {"The dials spin and land on... ", ""},
                                  {"Do you wish to play again? ", "n"},
                                  {"[**] SLOTS >", "q"}};
const std::vector<Step> kNewGroup = {{"MAIN MENU >", "g"},
                                     {"Enter Group Name ", "alpha\r"},
                                     {"Type YES to create ", "yes\r"},
                                     {"Enter new password  ", "SECRET\r"},
                                     {"Verify new password ", "SECRET\r"}};
const std::vector<Step> kQuit = {{"MAIN MENU >", "q"}};
// The password of a group just made, asked again to enter it.
const std::vector<Step> kGroupLogin = {{"Enter Group Password ", "SECRET\r"}};
const std::vector<Step> kGroupDeposit = {{"GROUP OPTIONS ", "td\r"}, {"Amount: ", "5\r"}};

// Runs the steps as far as the door goes along.
void RunSteps(DoorProcess& door, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!door.Expect(step.wait_for, 5s)) {
      ADD_FAILURE() << "waiting for " << step.wait_for << "\n" << door.received() << door.stderr_text();
      return;
    }
    door.Type(step.type);
  }
}

// Each name a visit writes of its own, a link behind it, and a visit that
// reaches that file: the file the link leads to keeps every byte, the link
// stays, the sysop's screen (standard error here) and the log say why, and
// the visit goes on as that file's failure says.
TEST(Links, ALinkBehindANameOfTheDoorsOwnIsNeverWrittenThrough) {
  struct Case {
    std::string name;         // in the BBS directory (FPATH and the door's directory); node 2
    std::vector<Step> steps;  // from the greeting on
    int code;                 // the exit code
    std::string says;         // on the caller's line or the sysop's screen
    std::string logged_in;    // where the why line is kept: CALLERS.TMP, KVRLOG.2 or nowhere
    bool link_removed = false;
    bool told = true;  // the why line is on the sysop's screen
  };
  const std::vector<Step> group_name = {{"MAIN MENU >", "g"}, {"Enter Group Name ", "alpha\r"}};
  const std::vector<Step> deposit = {
      {"MAIN MENU >", "t"}, {"(D)eposit or (W)ithdraw: ", "d"}, {"Amount: ", "5\r"}};
  const std::vector<Step> pull = {{"MAIN MENU >", "s"}, {"[**] SLOTS >", "p"}};
  const Case cases[] = {
      {.name = "KAVRO.USR", .steps = {}, .code = 2, .says = "Unable to access accounts, try again later.",
       .logged_in = "CALLERS.TMP"},
      {.name = "KVRJRNL.2", .steps = {}, .code = 2, .says = "Unable to access accounts, try again later.",
       .logged_in = "CALLERS.TMP"},
      // A record's marks the door may not open: the caller's record, read
      // with its mark when the visit starts, cannot be had at all.
      {.name = "KVRMARK.USR", .steps = kGreeting, .code = 5,
       .says = "The bank cannot open its records just now; please tell the sysop.",
       .logged_in = "KVRLOG.2"},
      {.name = "KAVRO.GRP", .steps = kGreeting + group_name + kQuit, .code = 0,
       .says = "Unable to access group accounts, try again later.", .logged_in = "CALLERS.TMP"},
      // The group is made (a new record has no mark to read) and entered
      // with the figures it was made with; a deposit into it, which must
      // read its mark, moves nothing.
      {.name = "KVRMARK.GRP", .steps = kGreeting + kNewGroup + kGroupLogin + kGroupDeposit,
       .code = 5, .says = "The bank cannot open its records just now; please tell the sysop.",
       .logged_in = "KVRLOG.2"},
      // The jackpot out of reach shows its floor; a pull, which would pay
      // from it, moves nothing: a write nothing handles.
      {.name = "KAVRO.LTO", .steps = kGreeting + pull, .code = 5,
       .says = "Runtime error 5: file access denied.", .logged_in = "KVRLOG.2"},
      // The jackpot's marks out of reach: a write nothing handles.
      {.name = "KVRMARK.LTO", .steps = kGreeting + pull, .code = 5,
       .says = "Runtime error 5: file access denied.", .logged_in = "KVRLOG.2"},
      // An older door's answers file, which this door only removes once no
      // older journal is left: the link goes, nothing is written through
      // it, and there is nothing to tell.
      // An older door's pins, the same.
      {.name = "KVRPIN.USR", .steps = kGreeting + kDeposit + kQuit, .code = 0, .says = "Thank you",
       .logged_in = "", .link_removed = true, .told = false},
      {.name = "KVROUT.2", .steps = kGreeting + kDeposit + kQuit, .code = 0, .says = "Thank you",
       .logged_in = "", .link_removed = true, .told = false},
      {.name = "KVRLOG.2", .steps = kGreeting + kDeposit + kQuit, .code = 0,
       .says = "Error accessing file, KVRLOG.2!", .logged_in = ""},
      {.name = "CALLERS.TMP", .steps = kGreeting + kDeposit + kQuit, .code = 0,
       .says = "Log file not saved...", .logged_in = "KVRLOG.2"},
      // No node's lock file: the copy goes ahead under the usage log's lock.
      {.name = "KAVRO.LCK", .steps = kGreeting + kDeposit + kQuit, .code = 0, .says = "Thank you",
       .logged_in = "CALLERS.TMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    BbsDir elsewhere;
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 20, 0));
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
    elsewhere.Write(c.name, kScratch);
    std::remove(bbs.File(c.name).c_str());
    ASSERT_EQ(symlink(elsewhere.File(c.name).c_str(), bbs.File(c.name).c_str()), 0);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    const auto start = std::chrono::steady_clock::now();
    DoorProcess door(options);
    RunSteps(door, c.steps);
    const int code = door.Wait(20s);
    const std::string all = door.received() + door.stderr_text();
    EXPECT_EQ(code, c.code) << all;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << "no wait for a link to go";
    EXPECT_TRUE(Has(all, c.says)) << all;
    EXPECT_EQ(elsewhere.Read(c.name), kScratch);
    EXPECT_EQ(IsLink(bbs.File(c.name)), !c.link_removed);
    const std::string why = c.name + " is a symbolic link: the door opens none of its own files through one.";
    EXPECT_EQ(Has(door.stderr_text(), why), c.told) << door.stderr_text();
    if (!c.logged_in.empty()) {
      EXPECT_TRUE(Has(bbs.Read(c.logged_in), why)) << c.logged_in << ": " << bbs.Read(c.logged_in);
    }
  }
}

// The Synchronet SFDOORS.DAT of tests/e2e/drop_files with line 9 (the
// BBS's directory, where the usage log goes) set to dir and line 15 (the
// logon) to now.
std::string SynchronetDropFile(const std::string& dir) {
  std::ifstream in(std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/drop_files/synchronet/SFDOORS.DAT",
                   std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  auto set_line = [&bytes](int n, const std::string& text) {
    std::size_t start = 0;
    for (int line = 1; line < n; ++line) start = bytes.find('\n', start) + 1;
    bytes.replace(start, bytes.find_first_of("\r\n", start) - start, text);
  };
  set_line(9, dir + "/");
  set_line(15, std::to_string(SecondsOfDayNow()));
  return bytes;
}

// The Bytes field of the caller's record (offset 45, little-endian).
int32_t BytesOf(const std::string& record) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(record.at(45 + i));
  return static_cast<int32_t>(value);
}

struct Handback {
  std::string linked;        // SFDOORS.DAT or MODUSER.DAT, in the BBS directory
  mode_t mode = 0755;        // of the directory the link leads into
  bool others_link = false;  // the link belongs to nobody (root only)
  bool spoiled = false;      // the directory opened to others after the transfer
  std::string why;           // part of the refusal; empty: written through
};

// A visit on Synchronet's SFDOORS.DAT whose caller takes 1,000 bytes out,
// a link behind one of the files it hands back to a file in a directory
// of the test's own (its directory made with the mode given).
void HandbackVisit(const Handback& c) {
  BbsDir bbs;
  BbsDir elsewhere;
  const std::string real_dir = elsewhere.File("node1");
  ASSERT_EQ(mkdir(real_dir.c_str(), 0700), 0);
  const std::string drop = SynchronetDropFile(bbs.path());
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");
  bbs.Write("KAVRO.USR", Record("Johnny", TodaysDayNumber(), 0, 30, 5000));
  const std::string real = "node1/" + c.linked;
  const std::string before = c.linked == "SFDOORS.DAT" ? drop : std::string(kScratch);
  elsewhere.Write(real, before);
  if (c.linked == "MODUSER.DAT") bbs.Write("SFDOORS.DAT", drop);
  ASSERT_EQ(chmod(real_dir.c_str(), c.mode), 0);
  ASSERT_EQ(symlink(elsewhere.File(real).c_str(), bbs.File(c.linked).c_str()), 0);
  if (c.others_link) {
    ASSERT_EQ(lchown(bbs.File(c.linked).c_str(), 65534, 65534), 0);
  }

  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  DoorProcess door(options);
  // Refused from the start, or only at the end: the directory made one
  // others may write in while the visit runs, after the transfer.
  const bool refused = !c.why.empty();
  const bool at_start = refused && !c.spoiled;
  std::vector<Step> steps = {{"[y/N]", "n"}, {"MAIN MENU >", "b"}, {"(D)eposit or (W)ithdraw: ", "w"}};
  if (at_start) {
    steps.push_back({"Sorry, this BBS cannot take bytes from the bank.", ""});
  } else {
    steps.push_back({"Amount: ", "1000\r"});
  }
  steps.push_back({"< ENTER >", "\r"});
  RunSteps(door, steps);
  if (c.spoiled) {
    ASSERT_TRUE(door.Expect("MAIN MENU >"));
    ASSERT_EQ(chmod(real_dir.c_str(), 0777), 0);
    door.Type("q");
  } else {
    RunSteps(door, {{"MAIN MENU >", "q"}});
  }
  ASSERT_EQ(door.Wait(), 0) << door.received() << door.stderr_text();
  const std::string& got = door.received();
  EXPECT_TRUE(IsLink(bbs.File(c.linked))) << "the link itself is never replaced";
  const int32_t bytes = BytesOf(bbs.Read("KAVRO.USR"));
  if (refused) {
    EXPECT_EQ(elsewhere.Read(real), before) << "not a byte written through the link";
    if (c.linked == "MODUSER.DAT") {
      EXPECT_EQ(bbs.Read("SFDOORS.DAT"), drop) << "nothing handed back";
    } else {
      EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
      EXPECT_FALSE(elsewhere.Exists("node1/MODUSER.DAT"));
    }
    EXPECT_EQ(bytes, 5000) << (at_start ? "nothing moved" : "the withdrawal reversed");
    EXPECT_TRUE(Has(got, "The BBS's records could not be updated: nothing moved between bank and BBS."))
        << got;
    const std::string why = "Hand-back refused: " + bbs.File(c.linked) + " ";
    // Synchronet's standard I/O copies the door's standard error to the
    // caller: the sysop's lines go to the activity log alone.
    EXPECT_FALSE(Has(door.stderr_text(), "Hand-back refused")) << door.stderr_text();
    for (const std::string& log : {bbs.Read("CALLERS.TMP")}) {
      EXPECT_TRUE(Has(log, why + "is a symbolic link")) << log;
      EXPECT_TRUE(Has(log, c.why)) << log;
      EXPECT_EQ(Has(log, "; no transfer with the BBS this visit."), at_start) << log;
      EXPECT_TRUE(Has(log, "; the BBS's files are left as they were.")) << log;
    }
  } else {
    EXPECT_EQ(bytes, 4000);
    if (c.linked == "SFDOORS.DAT") {
      EXPECT_NE(elsewhere.Read(real), before) << "rewritten where the link leads";
    }
    const std::string modified = elsewhere.Read(c.linked == "MODUSER.DAT" ? real : "node1/MODUSER.DAT");
    EXPECT_EQ(modified.substr(0, modified.find_first_of("\r\n")), "+1000");
    EXPECT_FALSE(bbs.Exists("MODUSER.DAT") && c.linked != "MODUSER.DAT")
        << "MODUSER.DAT goes beside the drop file the link leads to";
    EXPECT_FALSE(Has(got, "could not be updated")) << got;
  }
}

// A link of the door's user straight to its file in a directory no one
// else may write in is written through and kept; into a directory others
// may write in, nothing is handed back, no transfer with the BBS is
// allowed from the start, and the file the link leads to keeps every byte.
// A directory opened to others during the visit hands nothing back either,
// and the visit's transfer is reversed, so the bank matches the BBS.
TEST(Links, TheDropFileAndModUserDatAreWrittenThroughOnlyASafeLink) {
  const Handback cases[] = {
      {.linked = "SFDOORS.DAT", .mode = 0755, .why = ""},
      {.linked = "SFDOORS.DAT", .mode = 0777, .why = "a directory others may write in"},
      {.linked = "MODUSER.DAT", .mode = 0755, .why = ""},
      {.linked = "MODUSER.DAT", .mode = 0770, .why = "a directory others may write in"},
      {.linked = "SFDOORS.DAT", .spoiled = true, .why = "a directory others may write in"},
      {.linked = "MODUSER.DAT", .spoiled = true, .why = "a directory others may write in"},
  };
  for (const Handback& c : cases) {
    SCOPED_TRACE(c.linked + " into a directory of mode " + std::to_string(c.mode) +
                 (c.spoiled ? " opened to others during the visit" : ""));
    HandbackVisit(c);
  }
}

// A link another user made is never written through. Giving it to another
// user needs root: run as any other user, the test says so and is skipped.
TEST(Links, ADropFileOrModUserDatLinkOfAnotherUserIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  for (const char* linked : {"SFDOORS.DAT", "MODUSER.DAT"}) {
    SCOPED_TRACE(linked);
    HandbackVisit({.linked = linked, .others_link = true,
                   .why = "is a symbolic link that belongs to uid 65534, not to the door's user (uid 0)"});
  }
}

}  // namespace
}  // namespace kavro_e2e
