// kavro-admin while nodes run: eight nodes of the real door run random
// visits of four shared callers (deposits and withdrawals with the BBS, as
// the soak's driver makes them) while the sysop's tool grants and levies
// on the same accounts, renames another, resets a group's password and
// sets the jackpot. Afterwards every caller's balance is what the BBS
// handed the bank plus the grants less the levies, to the minute; no
// record is torn and verify finds the files in order; the report counts
// every grant and levy. Then the tool as root on a board another user
// owns: every file keeps its owner and mode, what it makes is the board's
// group's, and that user's next visit works.
//
// KAVRO_ADMIN_SOAK_SECONDS (default 8) scales the soak.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin_run.h"
#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

constexpr int kNodes = 8;
constexpr int kCallers = 4;
constexpr int32_t kOpening = 1000;

std::string CallerName(int c) { return "CALLER " + std::to_string(c + 1); }

int SoakSeconds() {
  const char* value = std::getenv("KAVRO_ADMIN_SOAK_SECONDS");
  return value && *value ? std::atoi(value) : 8;
}

std::string Grp(const std::string& name) {
  std::string r(128, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[15] = 2;
  r.replace(16, 2, "PW");
  return r;
}

// Minutes of every record by name (a name twice counts twice).
std::map<std::string, long> AccountMinutes(const std::string& usr) {
  std::map<std::string, long> minutes;
  for (std::size_t at = 0; at + kUsrRecordSize <= usr.size(); at += kUsrRecordSize) {
    const std::size_t length = static_cast<unsigned char>(usr[at]);
    if (length > 36) continue;  // a free record
    minutes[usr.substr(at + 1, length)] += MinutesOf(usr.substr(at, kUsrRecordSize));
  }
  return minutes;
}

// The index of the first of texts to arrive after *cursor (moved past it),
// -1 when none comes in time.
int WaitAny(DoorProcess& door, const std::vector<std::string>& texts, std::size_t* cursor,
            std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  const auto until = SteadyClock::now() + patience;
  for (;;) {
    std::size_t best = std::string::npos;
    int which = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::size_t at = door.received().find(texts[i], *cursor);
      if (at < best) {
        best = at;
        which = static_cast<int>(i);
      }
    }
    if (which >= 0) {
      *cursor = best + texts[static_cast<std::size_t>(which)].size();
      return which;
    }
    if (SteadyClock::now() > until) return -1;
    (void)door.WaitFor("\x01 never sent \x02", std::chrono::milliseconds(50));
  }
}

struct VisitTally {
  std::map<int, long> bbs_minutes;  // caller -> ExtraSeconds / 60 summed
  long visits = 0;
  long failed = 0;
  std::string failure;
};

// One visit of one to three random time transfers, as a BBS runs it.
void OneVisit(const BbsDir& bbs, int node, std::mt19937& random, VisitTally& tally) {
  const int caller = static_cast<int>(random() % kCallers);
  std::vector<std::string> lines = SampleDoorLines();
  lines[1] = CallerName(caller);
  lines[8] = bbs.path() + "/";
  lines[23] = std::to_string(node);
  const std::string file = "NODE" + std::to_string(node) + ".DAT";
  bbs.WriteDoorFile(lines, file);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File(file)};
  DoorProcess door(options);
  std::size_t cursor = 0;
  bool ok = true;
  // The greeting's questions answered no, up to the menu.
  for (;;) {
    const int at = WaitAny(door, {"[y/N]", "MAIN MENU >"}, &cursor);
    if (at != 0) {
      ok = at == 1;
      break;
    }
    door.Type("n");
  }
  const int transfers = 1 + static_cast<int>(random() % 3);
  for (int t = 0; ok && t < transfers; ++t) {
    if (t > 0) ok = WaitAny(door, {"MAIN MENU >"}, &cursor) == 0;
    if (!ok) break;
    door.Type("t");
    ok = WaitAny(door, {"(D)eposit or (W)ithdraw: "}, &cursor) == 0;
    if (!ok) break;
    door.Type(random() % 2 ? "d" : "w");
    const int at = WaitAny(door, {"Amount: ", "< ENTER >", "MAIN MENU >"}, &cursor);
    ok = at >= 0;
    if (at == 1) door.Type("\r");
    if (at == 2) cursor -= std::string("MAIN MENU >").size();
    if (at != 0) continue;
    door.Type(std::to_string(1 + random() % 5) + "\r");
    const int after = WaitAny(door, {"< ENTER >", "MAIN MENU >"}, &cursor);
    ok = after >= 0;
    if (after == 0) door.Type("\r");
    if (after == 1) cursor -= std::string("MAIN MENU >").size();
  }
  if (ok) ok = WaitAny(door, {"MAIN MENU >"}, &cursor) == 0;
  if (ok) door.Type("q");
  const int code = door.Wait(std::chrono::seconds(60));
  ++tally.visits;
  if (!ok || code != 0) {
    ++tally.failed;
    if (tally.failure.empty()) tally.failure = "exit " + std::to_string(code) + ": " + door.received();
  }
  const std::vector<std::string> back = bbs.ReadLines(file);
  if (back.size() > 15) tally.bbs_minutes[caller] += std::atol(back[15].c_str()) / 60;
}

AdminResult Typed(const BbsDir& bbs, const std::vector<std::string>& answers, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/admin_tty.py",
                                   KAVRO_ADMIN_BINARY, bbs.path()};
  argv.insert(argv.end(), answers.begin(), answers.end());
  argv.push_back("--");
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, bbs.path());
}

struct AdminTally {
  std::map<int, long> adjusted;  // caller -> grants less levies, in minutes
  long grants = 0, grant_minutes = 0, levies = 0, levy_minutes = 0;
  long renames = 0, passwords = 0, jackpots = 0, busy = 0;
  std::vector<std::string> unexpected;
};

void AdminLoop(const BbsDir& bbs, SteadyClock::time_point end, AdminTally& t) {
  std::mt19937 random(12345);
  bool renamed = false;
  while (SteadyClock::now() < end) {
    const int op = static_cast<int>(random() % 6);
    AdminResult r;
    if (op <= 2) {
      const int caller = static_cast<int>(random() % kCallers);
      const long minutes = op == 2 ? -static_cast<long>(1 + random() % 5) : static_cast<long>(1 + random() % 20);
      r = RunKavroAdmin({"accounts", "adjust", "--yes", "--minutes", std::to_string(minutes), "--reason", "soak",
                         CallerName(caller)},
                        bbs.path());
      if (r.code == 0) {
        t.adjusted[caller] += minutes;
        (minutes > 0 ? t.grants : t.levies) += 1;
        (minutes > 0 ? t.grant_minutes : t.levy_minutes) += std::labs(minutes);
        continue;
      }
    } else if (op == 3) {
      const std::string from = renamed ? "SLEEPER TWO" : "SLEEPER", to = renamed ? "SLEEPER" : "SLEEPER TWO";
      r = RunKavroAdmin({"accounts", "rename", "--yes", "--reason", "soak", from, to}, bbs.path());
      if (r.code == 0) {
        renamed = !renamed;
        ++t.renames;
        continue;
      }
    } else if (op == 4) {
      r = Typed(bbs, {"New password of group ALPHA: ", "SOAK", "The same again: ", "SOAK"},
                {"groups", "password", "--yes", "--reason", "soak", "ALPHA"});
      if (r.code == 0) {
        ++t.passwords;
        continue;
      }
    } else {
      r = RunKavroAdmin({"jackpot", "set", "--yes", "--reason", "soak", std::to_string(100 + random() % 900)},
                        bbs.path());
      if (r.code == 0) {
        ++t.jackpots;
        continue;
      }
    }
    // A record another node held past the wait: nothing changed.
    if (r.code == 7) {
      ++t.busy;
    } else {
      t.unexpected.push_back("exit " + std::to_string(r.code) + ": " + r.out + r.err);
    }
  }
}

TEST(AdminWhileNodesRun, EveryBalanceIsTheBbssTransfersPlusTheGrantsLessTheLevies) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nXFERS=ON\r\nUSAGE=CALLERS.TMP\r\n");
  std::string usr;
  for (int c = 0; c < kCallers; ++c) usr += Record(CallerName(c), TodaysDayNumber(), 0, kOpening, 0);
  usr += Record("SLEEPER", 1, 0, 3, 0);
  bbs.Write("KAVRO.USR", usr);
  bbs.Write("KAVRO.GRP", Grp("ALPHA"));

  const auto end = SteadyClock::now() + std::chrono::seconds(SoakSeconds());
  std::vector<VisitTally> tallies(kNodes);
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.emplace_back([&, node] {
      std::mt19937 random(static_cast<unsigned>(node * 7919));
      while (SteadyClock::now() < end) OneVisit(bbs, node, random, tallies[static_cast<std::size_t>(node - 1)]);
    });
  }
  AdminTally admin;
  AdminLoop(bbs, end, admin);
  for (std::thread& t : nodes) t.join();

  long visits = 0, failed = 0;
  std::map<int, long> bbs_minutes;
  for (const VisitTally& t : tallies) {
    visits += t.visits;
    failed += t.failed;
    for (const auto& [caller, minutes] : t.bbs_minutes) bbs_minutes[caller] += minutes;
    EXPECT_EQ(t.failed, 0) << t.failure;
  }
  EXPECT_TRUE(admin.unexpected.empty()) << admin.unexpected.front();
  std::printf("admin soak: %d nodes, %ld visits (%ld failed); kavro-admin made %ld grants, %ld levies, %ld renames, "
              "%ld password resets, %ld jackpot settings; %ld found a record held past the wait\n",
              kNodes, visits, failed, admin.grants, admin.levies, admin.renames, admin.passwords, admin.jackpots,
              admin.busy);
  EXPECT_GT(visits, kNodes);
  EXPECT_GT(admin.grants + admin.levies, 0);
  EXPECT_GT(admin.renames + admin.passwords + admin.jackpots, 0);

  const std::string after = bbs.Read("KAVRO.USR");
  EXPECT_EQ(after.size() % kUsrRecordSize, 0u);  // no torn record
  const std::map<std::string, long> minutes = AccountMinutes(after);
  for (int c = 0; c < kCallers; ++c) {
    const auto found = minutes.find(CallerName(c));
    ASSERT_NE(found, minutes.end()) << CallerName(c);
    EXPECT_EQ(found->second, kOpening - bbs_minutes[c] + admin.adjusted[c])
        << CallerName(c) << ": the BBS took " << bbs_minutes[c] << ", the sysop moved " << admin.adjusted[c];
  }
  EXPECT_EQ(minutes.size(), static_cast<std::size_t>(kCallers + 1));  // no record made twice

  const AdminResult verify = RunKavroAdmin({"verify"}, bbs.path());
  EXPECT_EQ(verify.code, 0) << verify.out;
  const AdminResult report = RunKavroAdmin({"--json", "report"}, bbs.path());
  ASSERT_EQ(report.code, 0) << report.err;
  const Json sysop = Json::parse(report.out)["period"]["sysop"];
  EXPECT_EQ(sysop["grants"]["count"], admin.grants);
  EXPECT_EQ(sysop["grants"]["minutes"], admin.grant_minutes);
  EXPECT_EQ(sysop["levies"]["count"], admin.levies);
  EXPECT_EQ(sysop["levies"]["minutes"], admin.levy_minutes);
}

// The tool run as root on a board another user owns keeps every file
// that user's, with its mode; what it makes is the board's group's, with
// group write; that user's next visit works on all of it.
TEST(AdminAsRoot, ABoardOfAnotherUserKeepsEveryOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  constexpr unsigned kNobody = 65534;
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nXFERS=ON\r\nUSAGE=CALLERS.TMP\r\n");
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 1, 0, 100, 0) + Record("OLD", 1, 0, 0, 0) + Record("JANE", 1, 0, 5, 0));
  bbs.Write("KAVRO.GRP", Grp("ALPHA"));
  std::string lto(35, '\0');
  lto[0] = 100;
  bbs.Write("KAVRO.LTO", lto);
  bbs.Write("CALLERS.TMP", "");
  const std::map<std::string, mode_t> modes = {{"KAVRO.CFG", 0644}, {"KAVRO.USR", 0640}, {"KAVRO.GRP", 0600},
                                               {"KAVRO.LTO", 0660}, {"CALLERS.TMP", 0604}};
  for (const auto& [name, mode] : modes) {
    ASSERT_EQ(chown(bbs.File(name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(bbs.File(name).c_str(), mode), 0);
  }
  ASSERT_EQ(chown(bbs.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(bbs.path().c_str(), 0770), 0);

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"accounts", "adjust", "--yes", "--minutes", "25", "--reason", "r", "JANE"},
        std::vector<std::string>{"accounts", "rename", "--yes", "--reason", "r", "JANE", "JANE ROE"},
        std::vector<std::string>{"accounts", "remove", "--yes", "--reason", "r", "OLD"},
        std::vector<std::string>{"jackpot", "set", "--yes", "--reason", "r", "777"},
        std::vector<std::string>{"verify", "--repair"}}) {
    const AdminResult r = RunKavroAdmin(command, bbs.path());
    EXPECT_EQ(r.code, 0) << command[0] << " " << command[1] << ": " << r.out << r.err;
  }
  const AdminResult typed = Typed(bbs, {"New password of group ALPHA: ", "ROOTSET", "The same again: ", "ROOTSET"},
                                  {"groups", "password", "--yes", "--reason", "r", "ALPHA"});
  EXPECT_EQ(typed.code, 0) << typed.out;

  for (const auto& [name, mode] : modes) {
    struct stat st;
    ASSERT_EQ(stat(bbs.File(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, kNobody) << name;
    EXPECT_EQ(st.st_gid, kNobody) << name;
    EXPECT_EQ(st.st_mode & 07777, mode) << name;
  }
  // What the tool made: the board's group, which may write it.
  for (const char* made : {"KVRGONE.USR"}) {
    struct stat st;
    ASSERT_EQ(stat(bbs.File(made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_gid, kNobody) << made;
    EXPECT_EQ(st.st_mode & 0060, 0060u) << made;
  }
  EXPECT_FALSE(bbs.Exists("KVRJRNL.ADM"));
  EXPECT_FALSE(bbs.Exists("KVRLOG.ADM"));
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("SY: Account JANE renamed JANE ROE by root: r"), std::string::npos);

  // The user's own visit afterwards: a deposit, its group entered with the
  // password root set, the new account taking the freed record.
  std::vector<std::string> lines = SampleDoorLines();
  lines[1] = "NEW ONE";
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines, "NODE1.DAT");
  ASSERT_EQ(chown(bbs.File("NODE1.DAT").c_str(), kNobody, kNobody), 0);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("NODE1.DAT")};
  options.uid = kNobody;
  DoorProcess door(options);
  RunSteps(door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "t"},
                                                    {"(D)eposit or (W)ithdraw: ", "d"},
                                                    {"Amount: ", "5\r"},
                                                    {"< ENTER >", "\r"},
                                                    {"MAIN MENU >", "g"},
                                                    {"Enter Group Name ", "ALPHA\r"},
                                                    {"Enter Group Password ", "ROOTSET\r"},
                                                    {"GROUP OPTIONS ", "qp\r"},
                                                    {"MAIN MENU >", "q"}});
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
  const std::string usr = bbs.Read("KAVRO.USR");
  ASSERT_EQ(usr.size(), 3 * kUsrRecordSize);
  EXPECT_EQ(usr.substr(kUsrRecordSize, 8), "\x07NEW ONE");
  EXPECT_EQ(MinutesOf(usr.substr(kUsrRecordSize, kUsrRecordSize)), 5);
  EXPECT_EQ(bbs.ReadLines("NODE1.DAT")[15], "-300");
  EXPECT_EQ(RunKavroAdmin({"verify"}, bbs.path()).code, 0);
}

}  // namespace
}  // namespace kavro_e2e
