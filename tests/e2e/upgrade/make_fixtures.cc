// Makes the files a board finds when it upgrades: visits of an older build
// of the door (the one named on the command line) killed at the steps that
// leave the most to put right, each case copied into a directory of its own
// under the output directory. The end-to-end upgrade test starts the door
// under test on each. Run once with the release being replaced:
//
//   kavro_upgrade_fixtures OLD_KAVRO_BINARY tests/e2e/upgrade
//
// Every case starts from JOHN DOE with 20 minutes (a record of today's, so
// no daily lotto comes between the greeting and the menu) and keeps the
// records as they were then in START.USR, START.GRP and START.LTO.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../bbs_dir.h"
#include "../door_process.h"
#include "../records.h"

namespace kavro_e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Step {
  std::string wait_for;
  std::string type;
};

std::string g_binary;

bool Run(DoorProcess& door, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!door.Expect(step.wait_for)) return false;
    door.Type(step.type);
  }
  return true;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Step> kGreeting = {{"[y/N]", "n"}};
const std::vector<Step> kDeposit = {{"MAIN MENU >", "t"},
                                    {"(D)eposit or (W)ithdraw: ", "d"},
                                    {"Amount: ", "5\r"},
                                    {"< ENTER >", "\r"}};
const std::vector<Step> kWithdraw = {{"MAIN MENU >", "t"},
                                     {"(D)eposit or (W)ithdraw: ", "w"},
                                     {"Amount: ", "2\r"},
                                     {"< ENTER >", "\r"}};
const std::vector<Step> kQuit = {{"MAIN MENU >", "q"}};
const std::vector<Step> kPull = {{"MAIN MENU >", "s"},
                                 {"[**] SLOTS >", "p"},
                                 {"The dials spin and land on... ", ""},
                                 {"Do you wish to play again? ", "n"},
                                 {"[**] SLOTS >", "q"}};
const std::vector<Step> kMakeGroup = {{"MAIN MENU >", "g"},
                                      {"Enter Group Name ", "alpha\r"},
                                      {"Type YES to create ", "yes\r"},
                                      {"Enter new password  ", "SECRET\r"},
                                      {"Verify new password ", "SECRET\r"},
                                      {"Enter Group Password ", "SECRET\r"},
                                      {"GROUP OPTIONS ", "qp\r"}};
const std::vector<Step> kGroupDeposit = {{"MAIN MENU >", "g"},
                                         {"Enter Group Name ", "alpha\r"},
                                         {"Enter Group Password ", "SECRET\r"},
                                         {"GROUP OPTIONS ", "td\r"},
                                         {"Amount: ", "7\r"},
                                         {"GROUP OPTIONS ", "qp\r"}};

class Board {
 public:
  Board() {
    bbs_.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    bbs_.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 20, 0));
    DoorFile(1);
    DoorFile(2);
  }
  const BbsDir& bbs() const { return bbs_; }

  // A door file of JOHN DOE's on node, as the BBS writes it before a visit.
  void DoorFile(int node) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs_.path() + "/";
    lines[23] = std::to_string(node);
    bbs_.WriteDoorFile(lines, "NODE" + std::to_string(node) + ".DAT");
  }
  std::unique_ptr<DoorProcess> Start(int node, const std::string& fault = "") {
    DoorOptions options;
    options.cwd = bbs_.path();
    options.args = {bbs_.File("NODE" + std::to_string(node) + ".DAT")};
    options.binary = g_binary;
    if (!fault.empty()) options.env["KAVRO_FAULT"] = fault;
    return std::make_unique<DoorProcess>(options);
  }
  // A visit that goes through (expect 0) or is killed where fault says.
  bool Visit(int node, const std::vector<Step>& steps, const std::string& fault = "") {
    auto door = Start(node, fault);
    Run(*door, steps);
    const int code = door->Wait();
    const int want = fault.empty() ? 0 : 128 + SIGKILL;
    if (code != want)
      std::fprintf(stderr, "node %d (%s): exit %d, not %d\n%s\n", node, fault.c_str(), code, want,
                   door->stderr_text().c_str());
    return code == want;
  }
  void KeepStart() {
    for (const char* name : {"USR", "GRP", "LTO"}) {
      const std::string from = std::string("KAVRO.") + name;
      if (bbs_.Exists(from)) bbs_.Write(std::string("START.") + name, bbs_.Read(from));
    }
  }
  void CopyTo(const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    for (const auto& entry : fs::directory_iterator(bbs_.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "KAVRO.CFG") continue;  // the test writes its own
      fs::copy_file(entry.path(), out / name);
    }
    // The directory the journal's hand-over names its temporary files in.
    std::FILE* f = std::fopen((out / "MADE_IN").c_str(), "w");
    std::fprintf(f, "%s/\n", bbs_.path().c_str());
    std::fclose(f);
  }

 private:
  BbsDir bbs_;
};

struct Case {
  const char* name;
  const char* what;
  std::function<bool(Board&)> make;
};

// The fault points of the older build count their passes from the start
// of the visit: the journal's lines (1 its first line; then Begin, Writing
// and Done of the deposit, 2-4; of the withdrawal, 5-7), the record writes
// (1 the deposit's, 2 the withdrawal's) and the pin slots cleared after
// them.
const Case kCases[] = {
    {"deposit-done", "a deposit done, the visit killed as its withdrawal begins",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "journal.append@5"); }},
    {"withdrawal-pinned", "killed with the withdrawal's pin set and marked, its record not written",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "ledger.write@2"); }},
    {"withdrawal-written", "killed after the withdrawal's record write, its pin still set",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "pin.clear@2"); }},
    {"withdrawal-cleared", "killed after the withdrawal's pin was cleared, before its Done",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "journal.append@7"); }},
    {"answered",
     "node 1 killed after its withdrawal's write, pin set; node 2, already in the menu, deposits "
     "into the same record, answering the pin in KVROUT.1, and ends in order",
     [](Board& b) {
       auto two = b.Start(2);
       if (!Run(*two, kGreeting) || !two->Expect("MAIN MENU >")) return false;
       if (!b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "pin.clear@2")) return false;
       two->Type("t");
       Run(*two, std::vector<Step>{{"(D)eposit or (W)ithdraw: ", "d"},
                                   {"Amount: ", "5\r"},
                                   {"< ENTER >", "\r"}} +
                     kQuit);
       return two->Wait() == 0 && b.bbs().Exists("KVROUT.1");
     }},
    {"prepared", "killed at the door file's rename: the hand-over prepared, not done",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "handover.rename"); }},
    {"handed-over", "killed after the door file's rename, the journal not yet removed",
     [](Board& b) { return b.Visit(1, kGreeting + kDeposit + kWithdraw + kQuit, "handover.done"); }},
    {"slots-cut", "a slot pull killed at the jackpot's write, after the caller's record",
     [](Board& b) {
       // The jackpot is made and filled first, so that the pull's own
       // jackpot write is the second write of its visit.
       if (!b.Visit(2, kGreeting + std::vector<Step>{{"MAIN MENU >", "s"}, {"[**] SLOTS >", "q"}} +
                           kQuit))
         return false;
       b.DoorFile(2);
       b.KeepStart();
       return b.Visit(1, kGreeting + kPull + kQuit, "ledger.write@2");
     }},
    {"group-cut", "a deposit into a group killed at the group's write, after the caller's record",
     [](Board& b) {
       if (!b.Visit(2, kGreeting + kMakeGroup + kQuit)) return false;
       b.DoorFile(2);
       b.KeepStart();
       return b.Visit(1, kGreeting + kGroupDeposit + kQuit, "ledger.write@2");
     }},
};

}  // namespace
}  // namespace kavro_e2e

int main(int argc, char** argv) {
  using namespace kavro_e2e;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OLD_KAVRO_BINARY OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  g_binary = fs::absolute(argv[1]).string();
  int failed = 0;
  for (const Case& c : kCases) {
    // A slot pull that moves nothing writes the caller's record alone: the
    // case is made again until the dials moved minutes.
    std::unique_ptr<Board> board;
    bool made = false;
    for (int attempt = 0; attempt < 10 && !made; ++attempt) {
      board = std::make_unique<Board>();
      board->KeepStart();
      made = c.make(*board);
    }
    if (!made) {
      std::fprintf(stderr, "%s: not made\n", c.name);
      ++failed;
      continue;
    }
    board->CopyTo(fs::path(argv[2]) / c.name);
    std::FILE* f = std::fopen((fs::path(argv[2]) / c.name / "CASE").c_str(), "w");
    std::fprintf(f, "%s\n", c.what);
    std::fclose(f);
    std::printf("%s: made\n", c.name);
  }
  return failed == 0 ? 0 : 1;
}
