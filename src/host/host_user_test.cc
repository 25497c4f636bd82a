// The caller's record of Synchronet's user file beside each drop file the
// real board wrote: the figures the drop file leaves out, taken only from
// the caller's own record and only where it agrees with the drop file.
#include "host/host_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "testing/board_files.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Lines without their ends, CR LF or LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  // A text ending in a line feed gives no empty line after it: at then equals the size and the
  // loop stops.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lf = text.find('\n', at);
    // A last line without a line feed runs to the end of the text, and at = lf + 1 then ends the
    // loop.
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = lf + 1;
  }
  return lines;
}

// A caller's visit in a directory of its own: the constructor lays the user file under data/user,
// where SbbsUserFile looks, and Visit runs ReadDropFile before ReadHostUser, which works from what
// the first put into drop and caller. Each case takes a fresh Board, since copy_file refuses a
// target that already exists.
struct Board {
  TempDir dir;
  FakeClock clock;
  CallerInfo caller;
  DropFile drop;

  Board() {
    std::filesystem::create_directories(dir.File("data/user"));
    std::filesystem::copy_file(BoardFilePath("user.tab"), dir.File("data/user/user.tab"));
  }
  // Reads the board's drop file `sample` as `name`, changed by `edit`, then
  // the user file under data/.
  void Visit(const std::string& sample, const std::string& name,
             std::string (*edit)(std::string) = nullptr, const std::string& data = "data/") {
    std::filesystem::copy_file(BoardFilePath(sample), dir.File(name));
    if (edit) dir.Write(name, edit(dir.Read(name)));
    HostSettings settings;
    // Set outright, because ReadHostUser returns at once for any other host.
    settings.HOSTB = Host::kSynchronet;
    // A failure here leaves only Visit, not the test that called it, so the tests check host_user
    // or its note themselves.
    ASSERT_FALSE(ReadDropFile(dir.File(name), settings, 36000, caller, drop));
    // An empty data must arrive empty: that is how ReadHostUser knows SBBSDATA is not set.
    ReadHostUser(drop, caller, data.empty() ? "" : dir.File(data), clock);
  }
};

TEST(HostUser, EachDropFileOfTheBoardFindsTheCallersRecord) {
  const struct {
    std::string sample, name;
    // The allowance is BytesUsed plus the record's credits, 20725760. UseRecord sets BytesUsed
    // from the record for DOOR.SYS alone, so the 5000 of SFDOORS.DAT comes from the drop file and
    // DOOR32.SYS stays at 0.
    int32_t bytes_used, byte_allowance;
    std::vector<int> time_lines;  // rewritten with the time left however little moved
  } cases[] = {
      {"DOOR32.SYS", "DOOR32.SYS", 0, 20725760, {9}},
      {"DOOR32.SYS.socket", "DOOR32.SYS", 0, 20725760, {9}},
      // The bytes downloaded today to the byte, where line 30 has them in
      // whole kilobytes.
      {"DOOR.SYS", "DOOR.SYS", 5000, 5000 + 20725760, {18, 19}},
      {"DOOR.SYS.31", "DOOR.SYS", 5000, 5000 + 20725760, {18, 19}},
      {"SFDOORS.DAT", "SFDOORS.DAT", 5000, 5000 + 20725760, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    Board board;
    board.Visit(c.sample, c.name);
    ASSERT_TRUE(board.drop.host_user) << board.drop.host_user_note;
    EXPECT_EQ(board.drop.host_user->minute_bank, 30u);
    EXPECT_EQ(board.drop.host_user_note, board.dir.File("data/user/user.tab") + ", record 2");
    EXPECT_EQ(board.caller.BytesUsed, c.bytes_used);
    EXPECT_EQ(board.caller.ByteAllowance, c.byte_allowance);
    // UseRecord sets drop.start along with caller; were only one set, the two would differ by
    // bytes that no transfer moved.
    EXPECT_EQ(board.drop.start.BytesUsed, c.bytes_used);
    EXPECT_EQ(board.drop.start.ByteAllowance, c.byte_allowance);
    EXPECT_TRUE(board.drop.bytes_known);
    // The figures taken from the record change nothing written back.
    const std::vector<std::string> was = LinesOf(BoardFile(c.sample));
    const std::vector<std::string> now = LinesOf(RewriteDropFile(board.drop, board.caller, 0, 600));
    // Keeps now[n - 1] below within range; lines the rewrite adds past the old end are not
    // compared.
    ASSERT_GE(now.size(), was.size());
    // n counts from 1, as the drop file's line numbers in time_lines do.
    for (std::size_t n = 1; n <= was.size(); ++n) {
      if (std::count(c.time_lines.begin(), c.time_lines.end(), static_cast<int>(n))) continue;
      EXPECT_EQ(now[n - 1], was[n - 1]) << "line " << n;
    }
  }
}

TEST(HostUser, NoFiguresFromARecordThatIsNotTheCallersAsTheDropFileShowsThem) {
  const struct {
    std::string label, sample, name;
    // nullptr leaves the drop file as the board wrote it.
    std::string (*edit)(std::string);
    std::string data;
    std::string note;  // after the user file's path and ": "
  } cases[] = {
      {"another user's number", "DOOR32.SYS", "DOOR32.SYS",
       [](std::string f) { return WithDropLine(f, 5, "1"); }, "data/",
       "record 1 is \"Sysop\", not the caller of the drop file"},
      {"a number past the file", "SFDOORS.DAT", "SFDOORS.DAT",
       [](std::string f) { return WithDropLine(f, 1, "7"); }, "data/", "the user file has no whole record 7"},
      {"downloads since the drop file was written", "DOOR.SYS", "DOOR.SYS",
       [](std::string f) { return WithDropLine(f, 30, "3"); }, "data/",
       "record 2 does not agree with the drop file's line 30 (kilobytes downloaded today)"},
      {"credits changed meanwhile", "DOOR.SYS", "DOOR.SYS",
       [](std::string f) { return WithDropLine(f, 31, "20000"); }, "data/",
       "record 2 does not agree with the drop file's line 31 (the credits in kilobytes)"},
      {"the minute bank changed meanwhile", "DOOR.SYS", "DOOR.SYS",
       [](std::string f) { return WithDropLine(f, 42, "31"); }, "data/",
       "record 2 does not agree with the drop file's line 42 (the minute bank)"},
      {"SFDOORS.DAT's bytes today", "SFDOORS.DAT", "SFDOORS.DAT",
       [](std::string f) { return WithDropLine(f, 28, "5001"); }, "data/",
       "record 2 does not agree with the drop file's line 28 (bytes downloaded today)"},
      {"SFDOORS.DAT's credits", "SFDOORS.DAT", "SFDOORS.DAT",
       [](std::string f) { return WithDropLine(f, 27, "20725759"); }, "data/",
       "record 2 does not agree with the drop file's line 27 (the credits)"},
      {"no user file there", "DOOR32.SYS", "DOOR32.SYS", nullptr, "elsewhere/",
       "the user file cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Board board;
    board.Visit(c.sample, c.name, c.edit, c.data);
    EXPECT_FALSE(board.drop.host_user);
    // c.data ends in a slash, so SbbsUserFile adds none and the path can be put together the same
    // way here.
    EXPECT_EQ(board.drop.host_user_note, board.dir.File(c.data) + "user/user.tab: " + c.note);
  }
  // Kept out of the table because this note has no file path in front.
  Board unset;
  unset.Visit("DOOR32.SYS", "DOOR32.SYS", nullptr, "");
  EXPECT_FALSE(unset.drop.host_user);
  EXPECT_EQ(unset.drop.host_user_note, "SBBSDATA is not set, so Synchronet's user file is not read");
  // UseRecord was not reached, so the allowance is still what ReadDropFile left.
  EXPECT_EQ(unset.caller.ByteAllowance, 0) << "DOOR32.SYS gives no credits";
  EXPECT_FALSE(unset.drop.bytes_known);
}

TEST(HostUser, OnlySynchronetsUserFileIsRead) {
  Board board;
  // Visit is not used here, as it names Synchronet as the host.
  std::filesystem::copy_file(BoardFilePath("DOOR32.SYS"), board.dir.File("DOOR32.SYS"));
  HostSettings settings;
  settings.HOSTB = Host::kMystic;
  ASSERT_FALSE(ReadDropFile(board.dir.File("DOOR32.SYS"), settings, 36000, board.caller, board.drop));
  // The user file is in place and its record matched this same drop file above, so the host alone
  // decides that nothing is read.
  ReadHostUser(board.drop, board.caller, board.dir.File("data/"), board.clock);
  EXPECT_FALSE(board.drop.host_user);
  // Empty rather than a reason: the note is cleared before the host is looked at, and another host
  // is no failure to report.
  EXPECT_EQ(board.drop.host_user_note, "");
}

}  // namespace
}  // namespace kavro
