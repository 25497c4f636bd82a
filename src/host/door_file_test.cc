// The door information file: what is read from the BBS's bytes, what is
// written back byte for byte, and that a failed rewrite leaves the old file.
#include "host/door_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

// A door information file as a BBS writes it: 33 lines, CR LF.
const std::string kSample =
    "41\r\nJOHN DOE\r\nSOMEWHERE\r\nJohn\r\n14400\r\n2\r\n0\r\n38400\r\n/bbs/\r\nTRUE\r\n"
    "20\r\n3\r\n12\r\n60\r\n43200\r\n-300\r\nFALSE\r\n\r\nFALSE\r\n38400\r\n"
    "TRUE\r\n0\r\n0\r\n2\r\n0\r\n0\r\n1048576\r\n2048\r\n0\r\n0\r\n"
    "Regular\r\nAnytown, USA\r\n7\r\n";

// The sample with line n (from 1) replaced by text.
std::string WithLine(std::string file, int n, const std::string& text) {
  // Skips n - 1 line ends to reach line n: for n = 3 it steps over "41" and "JOHN DOE" and stops
  // at "SOMEWHERE". The text must hold at least n lines, each ended by CR LF, because the result
  // of find is used unchecked.
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = file.find("\r\n", start) + 2;
  std::size_t end = file.find("\r\n", start);
  // Only the text between the line ends goes, so an empty replacement leaves an empty line and the
  // count stays the same. A replacement that itself holds CR LF pushes the later lines down, which
  // matters when calls are nested.
  return file.replace(start, end - start, text);
}

std::string LfOnly(std::string file) {
  std::string out;
  for (char c : file) {
    if (c != '\r') out += c;
  }
  return out;
}

// A set makes the comparison independent of the order in which the directory lists its entries.
// The tests use it to show that a rewrite leaves no extra file behind.
std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The caller as read and the texts the rewrite keeps.
struct Read {
  CallerInfo info;
  DoorFileTexts texts;
  // The file written back with nothing changed.
  std::string Unchanged() const { return FormatDoorFile(texts, info, info); }
};

class DoorFileTest : public testing::Test {
 protected:
  // Reads bytes as the door file and gives the error, if any.
  std::optional<DoorFileError> Read(const std::string& bytes, struct Read& read) {
    dir_.Write("SFDOORS.DAT", bytes);
    return ReadDoorFile(path_, read.info, read.texts);
  }

  // Must stay declared before path_, whose initializer calls dir_.File; members are initialized in
  // the order of declaration.
  TempDir dir_;
  std::string path_ = dir_.File("SFDOORS.DAT");
};

TEST_F(DoorFileTest, ReadsEveryFieldInFileOrder) {
  struct Read r;
  ASSERT_FALSE(Read(kSample, r));
  const CallerInfo& info = r.info;
  EXPECT_EQ(info.RecordNumber, 41);
  EXPECT_EQ(info.UserName, "JOHN DOE");
  EXPECT_EQ(info.GreetingName, "John");
  EXPECT_EQ(info.CallerBps, 14400);
  EXPECT_EQ(info.ComPort, 2);
  EXPECT_EQ(info.HostDirectory, "/bbs/");
  EXPECT_TRUE(info.Ansi);
  EXPECT_EQ(info.SecurityLevel, 20);
  EXPECT_EQ(info.TimeLimitMinutes, 60);
  EXPECT_EQ(info.LogonSeconds, 43200);
  EXPECT_EQ(info.ExtraSeconds, -300);
  EXPECT_FALSE(info.SysopNext);
  EXPECT_EQ(r.texts[17], "") << "line 18, only kept";
  EXPECT_EQ(info.LockedBps, 38400);
  EXPECT_EQ(info.NodeNumber, 2);
  EXPECT_EQ(info.ByteAllowance, 1048576);
  EXPECT_EQ(info.BytesUsed, 2048);
  EXPECT_EQ(info.Line31Text, "Regular");
  EXPECT_EQ(info.FromText, "Anytown, USA");
  EXPECT_EQ(r.texts[32], "7") << "line 33, only kept";
  EXPECT_FALSE(info.Rip);
  EXPECT_EQ(r.texts.size(), 33u) << "no line 34";
}

// What the door writes back after reading a file, with nothing changed.
TEST_F(DoorFileTest, RoundTrips) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {.name = "33 lines stay 33", .input = kSample, .output = kSample},
      {.name = "a 34th line is kept",
       .input = kSample + "TRUE\r\n",
       .output = kSample + "TRUE\r\n"},
      {.name = "a last line without line end",
       .input = kSample + "FALSE",
       .output = kSample + "FALSE\r\n"},
      {.name = "an empty line after line 33 is a 34th line",
       .input = kSample + "\r\n",
       .output = kSample + "\r\n"},
      {.name = "LF line ends, 32 lines",
       .input = LfOnly(kSample.substr(0, kSample.size() - 3)),
       .output = WithLine(kSample, 33, "0")},
      {.name = "LF line ends, 34 lines",
       .input = LfOnly(kSample + "TRUE\r\n"),
       .output = kSample + "TRUE\r\n"},
      {.name = "-300 kept", .input = WithLine(kSample, 16, "-300"), .output = kSample},
      {.name = "blanks around numbers",
       .input = WithLine(WithLine(kSample, 5, "  14400  "), 6, "\t2 "),
       .output = kSample},
      {.name = "text after a number",
       .input = WithLine(kSample, 14, "60 minutes"),
       .output = kSample},
      {.name = "a plus sign", .input = WithLine(kSample, 12, "+3"), .output = kSample},
      // A number beyond its field's range is read as the field holds it
      // and written back as the host wrote it.
      {.name = "beyond 16 bits",
       .input = WithLine(WithLine(kSample, 11, "65556"), 1, "-1"),
       .output = WithLine(WithLine(kSample, 11, "65556"), 1, "-1")},
      {.name = "beyond 32 bits",
       .input = WithLine(WithLine(kSample, 27, "20725760000"), 5, "-99999999999"),
       .output = WithLine(WithLine(kSample, 27, "20725760000"), 5, "-99999999999")},
      {.name = "Synchronet's no limit on a line only kept",
       .input = WithLine(kSample, 25, "4294967295"),
       .output = WithLine(kSample, 25, "4294967295")},
      {.name = "lines over 255 are cut",
       .input = WithLine(kSample, 2, std::string(300, 'N')),
       .output = WithLine(kSample, 2, std::string(255, 'N'))},
      {.name = "an empty number line takes the next token",
       .input = WithLine(kSample, 33, "\r\n  7"),
       .output = kSample},
      {.name = "a Ctrl-Z ends the data", .input = kSample + "\x1A" + "TRUE\r\n", .output = kSample},
      {.name = "a Ctrl-Z inside line 31",
       .input = WithLine(kSample, 31, "Reg\x1Aular"),
       .output = WithLine(WithLine(WithLine(kSample, 31, "Reg"), 32, ""), 33, "0")},
      {.name = "a lone CR stays part of its text",
       .input = WithLine(kSample, 3, "SOME\rWHERE"),
       .output = WithLine(kSample, 3, "SOME\rWHERE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Read r;
    auto error = Read(c.input, r);
    ASSERT_FALSE(error) << error->message;
    EXPECT_EQ(r.Unchanged(), c.output);
    ASSERT_EQ(WriteDoorFile(path_, r.texts, r.info, r.info), 0);
    EXPECT_EQ(dir_.Read("SFDOORS.DAT"), c.output);
  }
}

TEST_F(DoorFileTest, AnEmptyFileIsAShortFile) {
  struct Read r;
  ASSERT_FALSE(Read("", r));
  std::string expected;
  for (const char* line :
       {"0", "", "",  "", "0", "0", "0", "0", "",  "",  "0", "0", "0", "0", "0", "0", "",
        "",  "", "0", "", "0", "0", "0", "0", "0", "0", "0", "0", "0", "",  "",  "0"}) {
    expected += std::string(line) + "\r\n";
  }
  EXPECT_EQ(r.Unchanged(), expected);
}

TEST_F(DoorFileTest, FormatErrorsNameTheLine) {
  struct Case {
    const char* name;
    std::string input;
    int line;
  };
  const Case cases[] = {
      {.name = "a letter in line 11", .input = WithLine(kSample, 11, "2O"), .line = 11},
      {.name = "a word in line 1", .input = WithLine(kSample, 1, "first"), .line = 1},
      // Uploads takes line 13, and so on, until ExtraSeconds meets FALSE.
      {.name = "an empty line 12 shifts the rest", .input = WithLine(kSample, 12, ""), .line = 16},
      {.name = "a sign alone in line 16", .input = WithLine(kSample, 16, "-"), .line = 16},
      {.name = "a decimal point in line 28", .input = WithLine(kSample, 28, "2048.5"), .line = 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Read r;
    auto error = Read(c.input, r);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->message, "Problem with format of line [" + std::to_string(c.line) +
                                  "] of BBS file \"" + path_ + "\".");
  }
}

TEST_F(DoorFileTest, UnableToLoad) {
  struct Read r;
  std::string missing = dir_.File("NOFILE.DAT");
  auto error = ReadDoorFile(missing, r.info, r.texts);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 0);
  EXPECT_EQ(error->message, "Unable to load BBS file \"" + missing + "\".");
  error = ReadDoorFile(dir_.path(), r.info, r.texts);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Unable to load BBS file \"" + dir_.path() + "\".");
}

// Nothing behind the name holds the node or grows the door's memory: a
// device or a FIFO is no door file, and a file past any door file's size
// is read only up to it.
TEST_F(DoorFileTest, DevicesFifosAndHugeFilesGiveTheFormatMessage) {
  ASSERT_EQ(mkfifo(dir_.File("FIFO.DAT").c_str(), 0666), 0);
  dir_.Write("HUGE.DAT", kSample + std::string(3u << 20, 'x'));
  // A device made here (root only), never the machine's own.
  const bool device = dir_.MakeZeroDevice("ZERO.DAT");
  const struct {
    std::string path;
    int line;
  } cases[] = {
      {.path = dir_.File("ZERO.DAT"), .line = 1},
      {.path = dir_.File("FIFO.DAT"), .line = 1},
      {.path = dir_.File("HUGE.DAT"), .line = 34},
  };
  for (const auto& c : cases) {
    if (!device && c.path == dir_.File("ZERO.DAT")) continue;
    SCOPED_TRACE(c.path);
    struct Read r;
    const auto start = std::chrono::steady_clock::now();
    auto error = ReadDoorFile(c.path, r.info, r.texts);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Problem with format of line [" + std::to_string(c.line) +
                                  "] of BBS file \"" + c.path + "\".");
  }
}

// /proc/self/mem opens but fails on its first read: the file was there, its
// first line could not be read.
TEST_F(DoorFileTest, AReadThatFailsNamesTheLineItStruck) {
  struct Read r;
  auto error = ReadDoorFile("/proc/self/mem", r.info, r.texts);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 1);
  EXPECT_EQ(error->message, "Problem with format of line [1] of BBS file \"/proc/self/mem\".");
}

TEST_F(DoorFileTest, NamesAreFoundWithoutRegardToCase) {
  struct Read r;
  dir_.Write("SFDOORS.DAT", kSample);
  ASSERT_FALSE(ReadDoorFile(dir_.File("sfdoors.dat"), r.info, r.texts));
  EXPECT_EQ(r.info.UserName, "JOHN DOE");
  CallerInfo now = r.info;
  now.ExtraSeconds = 600;
  ASSERT_EQ(WriteDoorFile(dir_.File("sfdoors.dat"), r.texts, r.info, now), 0);
  // The BBS's own file is the one replaced; no second file appears.
  EXPECT_EQ(dir_.Read("SFDOORS.DAT"), WithLine(kSample, 16, "600"));
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"SFDOORS.DAT"});
}

// Only the lines the visit changed are written from their fields: a flag
// the sysop set reads TRUE, a flag or line 34 left alone keeps its word.
TEST_F(DoorFileTest, FlagsKeepTheirWordsUnlessTheVisitChangedThem) {
  const std::string input = WithLine(WithLine(kSample, 17, "no"), 21, "true") + "yes\r\n";
  struct Read r;
  ASSERT_FALSE(Read(input, r));
  EXPECT_FALSE(r.info.SysopNext);
  EXPECT_FALSE(r.info.ErrorCorrect) << "only TRUE is true";
  EXPECT_FALSE(r.info.Rip);
  EXPECT_EQ(r.Unchanged(), input);
  CallerInfo now = r.info;
  now.SysopNext = true;
  EXPECT_EQ(FormatDoorFile(r.texts, r.info, now), WithLine(input, 17, "TRUE"));
}

TEST_F(DoorFileTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  dir_.Write("SFDOORS.DAT", kSample);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  struct Read r;
  ASSERT_FALSE(ReadDoorFile(path_, r.info, r.texts));
  CallerInfo now = r.info;
  now.SysopNext = true;
  ASSERT_EQ(WriteDoorFile(path_, r.texts, r.info, now), 0);
  EXPECT_EQ(dir_.Read("SFDOORS.DAT"), WithLine(kSample, 17, "TRUE"));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"SFDOORS.DAT"});
}

TEST_F(DoorFileTest, RewriteThroughASymbolicLinkKeepsTheLink) {
  std::filesystem::create_directory(dir_.File("real"));
  dir_.Write("real/SFDOORS.DAT", kSample);
  ASSERT_EQ(symlink("real/SFDOORS.DAT", path_.c_str()), 0);
  struct Read r;
  ASSERT_FALSE(ReadDoorFile(path_, r.info, r.texts));
  CallerInfo now = r.info;
  now.BytesUsed = 0;
  ASSERT_EQ(WriteDoorFile(path_, r.texts, r.info, now), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(dir_.Read("real/SFDOORS.DAT"), WithLine(kSample, 28, "0"));
}

TEST_F(DoorFileTest, MissingDirectoryIsPathNotFound) {
  CallerInfo info;
  EXPECT_EQ(WriteDoorFile(dir_.File("nodir/SFDOORS.DAT"), {}, info, info), 3);
  dir_.Write("plain", "x");
  EXPECT_EQ(WriteDoorFile(dir_.File("plain/SFDOORS.DAT"), {}, info, info), 3);
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"plain"});
}

// Unmounts the small file system at the end of the test, before the
// scratch directory is removed.
struct Unmount {
  std::string path;
  // Runs on an early return from a failed ASSERT as well. MNT_DETACH takes the mount out of the
  // tree even if something in it is still in use.
  ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
};

TEST_F(DoorFileTest, FullDiskLeavesTheOldFileWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting needs root";
  std::string mnt = dir_.File("small");
  std::filesystem::create_directory(mnt);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  Unmount unmount{mnt};
  std::string door = mnt + "/SFDOORS.DAT";
  dir_.Write("small/SFDOORS.DAT", kSample);
  {
    std::FILE* filler = std::fopen((mnt + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fputc('f', filler) != EOF) {
    }
    std::fclose(filler);
  }
  struct Read r;
  ASSERT_FALSE(ReadDoorFile(door, r.info, r.texts));
  CallerInfo now = r.info;
  now.ExtraSeconds = 600;
  EXPECT_EQ(WriteDoorFile(door, r.texts, r.info, now), 101);
  EXPECT_EQ(dir_.Read("small/SFDOORS.DAT"), kSample);
  EXPECT_EQ(Entries(mnt), (std::set<std::string>{"SFDOORS.DAT", "filler"}));
  // With room again the same rewrite goes through.
  std::filesystem::remove(mnt + "/filler");
  EXPECT_EQ(WriteDoorFile(door, r.texts, r.info, now), 0);
  EXPECT_EQ(dir_.Read("small/SFDOORS.DAT"), WithLine(kSample, 16, "600"));
}

}  // namespace
}  // namespace kavro
