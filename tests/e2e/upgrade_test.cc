// A board that upgrades stops its nodes, installs and starts again: the
// files the older door left (its journals of visits killed part-way, its
// pin files and answers) are put right by the first visit of this door.
// The files are the older build's own (tests/e2e/upgrade, made by
// upgrade/make_fixtures.cc), one directory per case; each is copied into a
// BBS directory of its own, and after one visit the bank and the BBS must
// agree: the caller's account moved by what the BBS took over from the door
// files, every other record as it was before the killed visit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kBbsPathLine = 8;  // 0-based lines of the door file
constexpr int kLogonSecondsLine = 14;
constexpr int kExtraSecondsLine = 15;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int32_t Le32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

// A journal line's seal: its body, " *" and the body's 32-bit FNV-1a in
// eight hex digits.
std::string Sealed(const std::string& body) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 16777619u;
  }
  char sum[16];
  std::snprintf(sum, sizeof sum, " *%08" PRIx32 "\n", hash);
  return body + sum;
}

// The journal with every path of the directory it was made in moved to
// `now`: its hand-over names its temporary files by absolute path.
std::string Moved(const std::string& journal, const std::string& made_in, const std::string& now) {
  std::string out;
  std::size_t start = 0;
  while (start < journal.size()) {
    std::size_t end = journal.find('\n', start);
    if (end == std::string::npos) end = journal.size() - 1;
    std::string line = journal.substr(start, end + 1 - start);
    start = end + 1;
    const std::size_t star = line.rfind(" *");
    if (line.find(made_in) != std::string::npos && star != std::string::npos) {
      std::string body = line.substr(0, star);
      for (std::size_t at; (at = body.find(made_in)) != std::string::npos;)
        body.replace(at, made_in.size(), now);
      line = Sealed(body);
    }
    out += line;
  }
  return out;
}

class UpgradeTest : public ::testing::TestWithParam<std::string> {
 protected:
  BbsDir bbs;
  fs::path fixture = fs::path(KAVRO_SOURCE_DIR) / "tests/e2e/upgrade" / GetParam();

  // The case's files in the BBS directory: the journal's and the door
  // files' paths moved here, the caller's record dated today and the door
  // files' allowance starting now, so that the visit goes straight to the
  // menu.
  void Install() {
    std::string made_in = ReadFile(fixture / "MADE_IN");
    made_in.erase(made_in.find('\n'));
    for (const auto& entry : fs::directory_iterator(fixture)) {
      const std::string name = entry.path().filename().string();
      std::string bytes = ReadFile(entry.path());
      if (name.rfind("KVRJRNL.", 0) == 0) bytes = Moved(bytes, made_in, bbs.path() + "/");
      bbs.Write(name, bytes);
    }
    std::string usr = bbs.Read("KAVRO.USR");
    const int16_t today = TodaysDayNumber();
    usr[37] = static_cast<char>(today & 0xFF);
    usr[38] = static_cast<char>(today >> 8);
    bbs.Write("KAVRO.USR", usr);
    for (const char* door : {"NODE1.DAT", "NODE2.DAT"}) {
      std::vector<std::string> lines = bbs.ReadLines(door);
      lines[kBbsPathLine] = bbs.path() + "/";
      lines[kLogonSecondsLine] = std::to_string(SecondsOfDayNow());
      bbs.WriteDoorFile(lines, door);
    }
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  }
  // What the BBS took over from both nodes' door files, in minutes.
  int HandedMinutes() {
    int minutes = 0;
    for (const char* door : {"NODE1.DAT", "NODE2.DAT"})
      minutes += -std::stoi(bbs.ReadLines(door)[kExtraSecondsLine]) / 60;
    return minutes;
  }
  std::vector<std::string> FilesStarting(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bbs.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
  }
};

TEST_P(UpgradeTest, TheFirstVisitPutsRightWhatTheOlderDoorLeft) {
  SCOPED_TRACE(ReadFile(fixture / "CASE"));
  Install();
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("NODE1.DAT")};
  DoorProcess door(options);
  ASSERT_TRUE(door.Expect("[y/N]")) << door.received() << door.stderr_text();
  door.Type("n");
  ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
  door.Type("q");
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();

  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")) - MinutesOf(bbs.Read("START.USR")), HandedMinutes())
      << "what the account gained is what the BBS gave up";
  if (bbs.Exists("START.GRP")) {
    EXPECT_EQ(Le32(bbs.Read("KAVRO.GRP"), 26), Le32(bbs.Read("START.GRP"), 26)) << "group minutes";
  }
  if (bbs.Exists("START.LTO")) {
    EXPECT_EQ(Le32(bbs.Read("KAVRO.LTO"), 0), Le32(bbs.Read("START.LTO"), 0)) << "the jackpot";
  }
  EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
  EXPECT_TRUE(FilesStarting("KVROUT").empty());
  EXPECT_TRUE(FilesStarting(".kavro-").empty());
  const std::string usage = bbs.Read("CALLERS.TMP");
  EXPECT_NE(usage.find("RC: Putting right the visit of JOHN DOE on node 1"), std::string::npos)
      << usage;
  EXPECT_EQ(usage.find("Could not tell"), std::string::npos) << usage;
}

INSTANTIATE_TEST_SUITE_P(OlderDoorsFiles, UpgradeTest,
                         ::testing::Values("deposit-done", "withdrawal-pinned",
                                           "withdrawal-written", "withdrawal-cleared", "answered",
                                           "prepared", "handed-over", "slots-cut", "group-cut"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (c != '-') name += c;
                           return name;
                         });

}  // namespace
}  // namespace kavro_e2e
