// The text-file layer on real files: open modes and their locks, the text
// driver's reading and writing rules, and where an append continues.
#include "storage/text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

std::vector<std::string> ReadAll(const std::string& path, size_t block = 0) {
  SharedTextFile file;
  file.AssignShared(path);
  EXPECT_EQ(file.OpenRead(), 0);
  if (block != 0) file.ReadInBlocksOf(block);
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Close(), 0);
  return lines;
}

TEST(ShareModeTest, KindsGiveTheirOpenModeBytesAndOthersChangeNothing) {
  struct Case {
    ShareKind kind;
    uint8_t mode;
  };
  const Case cases[] = {
      {.kind = ReadDenyWrite, .mode = 0x20},   {.kind = WriteDenyAll, .mode = 0x11},
      {.kind = ReadWriteCompat, .mode = 0x02}, {.kind = ReadDenyNone, .mode = 0x40},
      {.kind = WriteDenyNone, .mode = 0x41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind));
    SetShareMode(c.kind);
    EXPECT_EQ(CurrentOpenMode(), c.mode);
    SetShareMode(7);
    EXPECT_EQ(CurrentOpenMode(), c.mode) << "kind 7 after it";
  }
  SetShareMode(ReadWriteCompat);
}

TEST(SharedTextFileTest, OpenOfMissingFileReportsTwoAndLeavesCompatMode) {
  TempDir dir;
  SharedTextFile file;
  file.AssignShared(dir.File("NOSUCH.CFG"));
  EXPECT_EQ(file.OpenRead(), 2);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(CurrentOpenMode(), 0x02);
  std::string line;
  EXPECT_FALSE(file.ReadLine(line));
}

TEST(SharedTextFileTest, ReadsCrLfAndLfLinesUpToCtrlZ) {
  TempDir dir;
  dir.Write("kavro.cfg", "FPATH=C:\\BBS\r\nUSLOG=TRUE\nlone\rcr\r\nlast\x1Ahidden\r\n");
  // The door asks for the DOS name; the file on disk is lower case.
  EXPECT_EQ(ReadAll(dir.File("KAVRO.CFG")),
            (std::vector<std::string>{"FPATH=C:\\BBS", "USLOG=TRUE", "lone\rcr", "last"}));
}

TEST(SharedTextFileTest, LongLinesAreCutAt255AndTheRestSkipped) {
  TempDir dir;
  std::string long_line(300, 'x');
  long_line[254] = 'E';
  long_line[255] = 'S';  // skipped with the rest
  dir.Write("LONG.TXT", long_line + "\r\nnext\nend-without-line-end");
  auto lines = ReadAll(dir.File("LONG.TXT"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'E');
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], "end-without-line-end");
}

// Large blocks read the same lines: CR LF split across a block's end, long
// lines cut, a Ctrl-Z far into the file.
TEST(SharedTextFileTest, LargeBlocksReadTheSameLines) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += std::string(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26));
    text += (i % 3 == 0) ? "\n" : "\r\n";
  }
  text += "tail\x1A" + std::string(70000, 'z');
  dir.Write("BIG.ANS", text);
  const std::vector<std::string> small = ReadAll(dir.File("BIG.ANS"));
  ASSERT_EQ(small.size(), 5001u);
  EXPECT_EQ(small.back(), "tail");
  for (size_t block : {size_t{1}, size_t{129}, size_t{4096}, size_t{65536}}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(ReadAll(dir.File("BIG.ANS"), block), small);
  }
}

TEST(SharedTextFileTest, EmptyFileAndLeadingCtrlZHoldNoLines) {
  TempDir dir;
  dir.Write("EMPTY", "");
  dir.Write("CTRLZ",
            "\x1A"
            "after");
  EXPECT_TRUE(ReadAll(dir.File("EMPTY")).empty());
  EXPECT_TRUE(ReadAll(dir.File("CTRLZ")).empty());
}

TEST(SharedTextFileTest, WritingReachesTheFileByWholeBuffersAndOnClose) {
  TempDir dir;
  SharedTextFile file;
  file.AssignShared(dir.File("OUT.TXT"));
  ASSERT_EQ(file.Append(), 0);
  file.Write(std::string(100, 'a'));
  EXPECT_EQ(dir.Read("OUT.TXT").size(), 0u);
  file.WriteLine(std::string(40, 'b'));
  EXPECT_EQ(dir.Read("OUT.TXT").size(), 128u);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(dir.Read("OUT.TXT"), std::string(100, 'a') + std::string(40, 'b') + "\r\n");
  EXPECT_EQ(CurrentOpenMode(), 0x02);
}

// The create keeps what another node wrote under the name a moment before,
// in whatever case it spelled it.
TEST(SharedFileTest, CreatingAFileThatExistsKeepsWhatIsThere) {
  TempDir dir;
  dir.Write("callers.tmp", "another node's block\r\n");
  UniqueFd fd;
  ASSERT_EQ(DosCreateIfMissing(dir.File("CALLERS.TMP"), &fd), 0);
  EXPECT_TRUE(fd.ok());
  fd.Reset();
  EXPECT_EQ(dir.Read("callers.tmp"), "another node's block\r\n");
  EXPECT_FALSE(dir.Exists("CALLERS.TMP"));
  ASSERT_EQ(DosCreateIfMissing(dir.File("NEW.TMP"), &fd), 0);
  EXPECT_TRUE(fd.ok());
  fd.Reset();
  EXPECT_EQ(dir.Read("NEW.TMP"), "");
}

// A write the disk refuses: a file-size limit of a few bytes makes the
// kernel fail it (EFBIG) as a full disk would, in a child of its own since
// the limit is process-wide. Devices such as /dev/full are no file the
// door opens at all.
TEST(SharedTextFileDeathTest, FailedWriteIsReportedByClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = dir.File("OUT.TXT");
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 2;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
        SharedTextFile file;
        file.AssignShared(path);
        if (file.Append() != 0) _exit(2);
        file.WriteLine("lost");
        _exit(file.Close());
      },
      ::testing::ExitedWithCode(101), "");  // disk write error
}

TEST(SharedTextFileTest, CreateInMissingDirectoryIsPathNotFound) {
  TempDir dir;
  SharedTextFile file;
  file.AssignShared(dir.File("NODIR/LOG.TXT"));
  EXPECT_EQ(file.Append(), 3);
  EXPECT_FALSE(file.is_open());
}

struct AppendCase {
  const char* what;
  bool exists;
  std::string before;
  std::string after;  // once "NEW" and a line end have been appended
};

std::string Bytes(int count, char fill) { return std::string(count, fill); }

TEST(SharedTextFileTest, AppendContinuesAfterTheLastDataByte) {
  std::string with_z_at_299 = Bytes(299, 'a') + "\x1A";
  std::string early_z = "ab\x1A" + Bytes(197, 'c');  // Ctrl-Z in block 0 of a 200-byte file
  std::string z_then_bytes = Bytes(130, 'a') +
                             "\x1A"
                             "0123456789";
  const AppendCase cases[] = {
      {.what = "missing file", .exists = false, .before = "", .after = "NEW\r\n"},
      {.what = "empty file", .exists = true, .before = "", .after = "NEW\r\n"},
      {.what = "300 bytes, Ctrl-Z at 299",
       .exists = true,
       .before = with_z_at_299,
       .after = Bytes(299, 'a') + "NEW\r\n"},
      {.what = "exactly 128 bytes",
       .exists = true,
       .before = Bytes(128, 'a'),
       .after = Bytes(128, 'a') + "NEW\r\n"},
      {.what = "Ctrl-Z before the last block",
       .exists = true,
       .before = early_z + Bytes(100, 'd'),
       .after = early_z + Bytes(100, 'd') + "NEW\r\n"},
      {.what = "Ctrl-Z followed by bytes",
       .exists = true,
       .before = z_then_bytes,
       .after = Bytes(130, 'a') + "NEW\r\n"
                                  "456789"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.exists) dir.Write("USAGE.LOG", c.before);
    SharedTextFile file;
    file.AssignShared(dir.File("USAGE.LOG"));
    ASSERT_EQ(file.Append(), 0);
    file.WriteLine("NEW");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(dir.Read("USAGE.LOG"), c.after);
    EXPECT_EQ(CurrentOpenMode(), 0x02);
  }
}

TEST(SharedTextFileTest, EraseDeletesTheNamedFile) {
  TempDir dir;
  dir.Write("kvrlog.1", "x");
  SharedTextFile file;
  file.AssignShared(dir.File("KVRLOG.1"));
  EXPECT_EQ(file.Erase(), 0);
  EXPECT_FALSE(dir.Exists("kvrlog.1"));
  EXPECT_EQ(file.Erase(), 2);
}

TEST(DosOpenTest, SharingModesExcludeEachOtherThroughWholeFileLocks) {
  TempDir dir;
  dir.Write("KAVRO.USR", std::string(61, '\0'));
  const std::string path = dir.File("KAVRO.USR");
  struct Case {
    uint8_t first, second;
    int result;  // of the second open while the first is held
  };
  const Case cases[] = {
      {.first = 0x20, .second = 0x20, .result = 0},   // two deny-write readers
      {.first = 0x20, .second = 0x11, .result = 32},  // a deny-all writer meets a deny-write reader
      {.first = 0x11, .second = 0x20, .result = 32}, {.first = 0x11, .second = 0x11, .result = 32},
      {.first = 0x20, .second = 0x40, .result = 0},  // deny-none takes no lock
      {.first = 0x40, .second = 0x11, .result = 0},  {.first = 0x41, .second = 0x41, .result = 0},
      {.first = 0x02, .second = 0x11, .result = 0},  // compatibility mode takes no lock either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << " then " << int(c.second));
    UniqueFd first;
    ASSERT_EQ(DosOpen(path, c.first, &first), 0);
    UniqueFd second;
    EXPECT_EQ(DosOpen(path, c.second, &second), c.result);
    EXPECT_EQ(second.ok(), c.result == 0);
  }
}

TEST(DosOpenTest, AccessBitsDecideWhatTheHandleMayDo) {
  TempDir dir;
  dir.Write("F", "abc");
  UniqueFd reader;
  ASSERT_EQ(DosOpen(dir.File("F"), 0x40, &reader), 0);
  char byte;
  EXPECT_EQ(read(reader.get(), &byte, 1), 1);
  EXPECT_LT(write(reader.get(), "x", 1), 0);
  UniqueFd writer;
  ASSERT_EQ(DosOpen(dir.File("F"), 0x41, &writer), 0);
  EXPECT_LT(read(writer.get(), &byte, 1), 0);
  UniqueFd none;
  EXPECT_NE(DosOpen(dir.File("F"), 0x07, &none), 0);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(DosOpen(dir.path(), 0x40, &none), 5);  // a directory is not a file
  EXPECT_FALSE(none.ok());
}

TEST(LockRegionTest, ConflictingRangeIsLockViolationUntilUnlocked) {
  TempDir dir;
  dir.Write("KAVRO.GRP", std::string(256, '\0'));
  UniqueFd a, b;
  ASSERT_EQ(DosOpen(dir.File("KAVRO.GRP"), 0x41, &a), 0);
  ASSERT_EQ(DosOpen(dir.File("KAVRO.GRP"), 0x41, &b), 0);
  EXPECT_EQ(LockRegion(a.get(), Lock, 128, 128), 0);
  EXPECT_EQ(LockRegion(b.get(), Lock, 0, 128), 0);  // the record before: free
  EXPECT_EQ(LockRegion(b.get(), Unlock, 0, 128), 0);
  EXPECT_EQ(LockRegion(b.get(), Lock, 200, 10), 33);
  EXPECT_EQ(LockRegion(a.get(), Unlock, 128, 128), 0);
  EXPECT_EQ(LockRegion(b.get(), Lock, 200, 10), 0);
  // the usage log's range fits the offsets
  EXPECT_EQ(LockRegion(b.get(), Lock, 1, 2147483647), 0);
}

}  // namespace
}  // namespace kavro
