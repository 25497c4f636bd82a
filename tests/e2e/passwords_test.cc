// Group passwords end to end: the waits after wrong ones and the reset by a
// right one, kept in KAVRO.PWF; no typed password left anywhere in the
// door's memory once used; and the door's memory kept out of core dumps
// and out of reach of other processes of its user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using Steady = std::chrono::steady_clock;

class PasswordsTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  void SetUp() override {
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");
    bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 100, 0));
  }
  std::unique_ptr<DoorProcess> Start(std::optional<unsigned> uid = std::nullopt) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.uid = uid;
    return std::make_unique<DoorProcess>(options);
  }
  static std::vector<Step> CreateAlpha(const std::string& password) {
    return {{"MAIN MENU >", "g"},
            {"Enter Group Name ", "ALPHA\r"},
            {"Type YES to create ", "YES\r"},
            {"Enter new password  ", password + "\r"},
            {"Verify new password ", password + "\r"}};
  }
};

double SecondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

TEST_F(PasswordsTest, ThreeWrongPasswordsWaitLongerEachTimeAndTheRightOneOpensTheGroup) {
  auto door = Start();
  RunSteps(*door, Greeting(true) + CreateAlpha("SECRET"));
  std::vector<double> waited;
  for (const char* wrong : {"GUESS1", "GUESS2", "GUESS3"}) {
    SCOPED_TRACE(wrong);
    ASSERT_TRUE(door->Expect("Enter Group Password ")) << door->received();
    door->Type(std::string(wrong) + "\r");
    ASSERT_TRUE(door->Expect("Incorrect password!")) << door->received();
    const Steady::time_point told = Steady::now();
    // Typed during the wait: dropped, it does not answer the pause after it.
    door->Type("\r");
    ASSERT_TRUE(door->Expect("< ENTER >")) << door->received();
    waited.push_back(SecondsSince(told));
    ASSERT_FALSE(door->WaitFor("MAIN MENU >", std::chrono::milliseconds(300),
                               door->received().size()));
    door->Type("\r");
    ASSERT_TRUE(door->Expect("MAIN MENU >"));
    door->Type("g");
    ASSERT_TRUE(door->Expect("Enter Group Name "));
    door->Type("ALPHA\r");
  }
  ASSERT_EQ(waited.size(), 3u);
  EXPECT_GE(waited[0], 0.9);
  EXPECT_GE(waited[1], 1.9);
  EXPECT_GE(waited[2], 3.9);
  EXPECT_LT(waited[2], 8.0);  // not yet the next wait

  // The wait was served in full: the right password opens the group
  // without another (which would be 4 s again, or 8 s).
  ASSERT_TRUE(door->Expect("Enter Group Password "));
  door->Type("SECRET\r");
  const Steady::time_point typed = Steady::now();
  ASSERT_TRUE(door->Expect("GROUP OPTIONS ")) << door->received();
  EXPECT_LT(SecondsSince(typed), 3.5);
  RunSteps(*door, {{"", "qp\r"}, {"MAIN MENU >", "q"}});
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();

  // One record for the group and caller, its count back to 0 (at 52).
  const std::string pwf = bbs.Read("KAVRO.PWF");
  ASSERT_EQ(pwf.size(), 64u);
  EXPECT_EQ(pwf.substr(0, 6), "\x05" "ALPHA");
  EXPECT_EQ(pwf.substr(15, 9), "\x08" "JOHN DOE");
  EXPECT_EQ(pwf.substr(52, 4), std::string(4, '\0'));
  const std::string log = bbs.Read("CALLERS.TMP");
  int failures = 0;
  for (auto at = log.find("GA: Password failure for Group Account ALPHA."); at != std::string::npos;
       at = log.find("GA: Password failure for Group Account ALPHA.", at + 1))
    ++failures;
  EXPECT_EQ(failures, 3);
  EXPECT_NE(log.find("GA: Entered Group Account ALPHA."), std::string::npos);
}

// Every readable mapping of the process, as /proc/<pid>/mem gives it; the
// sanitizers' shadow regions (gigabytes, all zero) are left out.
bool ReadMemory(int pid, std::string* memory) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::ifstream mem("/proc/" + std::to_string(pid) + "/mem", std::ios::binary);
  if (!maps || !mem) return false;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3) continue;
    if (perms[0] != 'r' || to - from > (1ull << 30)) continue;
    std::string region(to - from, '\0');
    mem.clear();
    mem.seekg(static_cast<std::streamoff>(from));
    if (mem.read(region.data(), static_cast<std::streamsize>(region.size())))
      *memory += region;
  }
  return !memory->empty();
}

TEST_F(PasswordsTest, NoTypedPasswordIsLeftInTheDoorsMemory) {
  // Ten characters each, all upper case as the entry makes them.
  const std::string created = "QZJXWKVQZJ", wrong = "XKQZWJVQKX", changed = "VWQZKJXQWV";
  auto door = Start();
  RunSteps(*door, Greeting(true) + CreateAlpha(created) +
                      std::vector<Step>{{"Enter Group Password ", wrong + "\r"},
                                        {"< ENTER >", "\r"},
                                        {"MAIN MENU >", "g"},
                                        {"Enter Group Name ", "ALPHA\r"},
                                        {"Enter Group Password ", created + "\r"},
                                        {"GROUP OPTIONS ", "cp\r"},
                                        {"Enter New Password...: ", changed + "\r"},
                                        {"Verify New Password..: ", changed + "\r"},
                                        {"< ENTER >", "\r"},
                                        {"GROUP OPTIONS ", "qp\r"},
                                        {"MAIN MENU >", ""}});
  std::string memory;
  if (!ReadMemory(door->pid(), &memory)) {
    door->Type("q");
    door->Wait();
    GTEST_SKIP() << "the door's memory cannot be read here (only root may read it)";
  }
  for (const std::string& password : {created, wrong, changed}) {
    // Nothing of it either: every five characters of it in a row.
    for (std::size_t at = 0; at + 5 <= password.size(); ++at)
      EXPECT_EQ(memory.find(password.substr(at, 5)), std::string::npos)
          << password.substr(at, 5) << " of " << password;
  }
  door->Type("q");
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
}

TEST_F(PasswordsTest, TheDoorTurnsCoreDumpsOffAndItsMemoryIsNoOtherProcessOfItsUsers) {
  constexpr unsigned kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    chmod(bbs.path().c_str(), 0777);
    chmod(bbs.File("KAVRO.USR").c_str(), 0666);
  }
  auto door = root ? Start(kNobody) : Start();
  ASSERT_TRUE(door->Expect("[y/N]")) << door->received() << door->stderr_text();
  const std::string proc = "/proc/" + std::to_string(door->pid());
  std::ifstream limits(proc + "/limits");
  std::string line;
  bool seen = false;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    seen = true;
    std::istringstream fields(line.substr(26));
    std::string soft;
    fields >> soft;
    EXPECT_EQ(soft, "0") << line;
  }
  EXPECT_TRUE(seen);
  if (root) {
    // Not dumpable: its /proc files are root's, not the user's it runs as.
    struct stat st {};
    ASSERT_EQ(stat((proc + "/mem").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
  door->HangUp();
  EXPECT_EQ(door->Wait(), 0) << door->stderr_text();
}

}  // namespace
}  // namespace kavro_e2e
