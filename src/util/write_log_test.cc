// The power cut of the crash tests: every write made through the door's
// file layer since the last flush of any file is given back, in files
// renamed or removed since too, and files made since are left empty; what
// a flush made durable stays.
#include "util/write_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/fault_point.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// Lets a child process write files and die by SIGKILL at a fault point, then has the parent read
// what the files hold. Write notes each write before making it, because NoteWrite must still find
// the old bytes in the file. With a power cut planned, the noted writes are taken back to the last
// flush; with a plain stop they stay.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An offset of -1 means the descriptor's position, or the end of a file opened to append;
// NoteWrite works out the same place for itself.
void Write(int fd, const std::string& data, int64_t offset) {
  NoteWrite(fd, offset, data.size());
  if (offset < 0) {
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  } else {
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
  }
}

TEST(WriteLogTest, APowerCutGivesBackEveryWriteSinceTheLastFlush) {
  char pattern[] = "/tmp/kavro-writelog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string kept = dir + "/KEPT", grown = dir + "/GROWN", made = dir + "/MADE",
                    moved = dir + "/MOVED", cut = dir + "/CUT";
  // The statement runs in a child, so the fault plan and the write log never reach the parent,
  // which sees only the files.
  EXPECT_EXIT(
      {
        SetFaultPlan("cut:powercut", "");
        UniqueFd a(open(kept.c_str(), O_RDWR | O_CREAT, 0644));
        UniqueFd b(open(grown.c_str(), O_RDWR | O_CREAT | O_APPEND, 0644));
        UniqueFd d(open(moved.c_str(), O_RDWR | O_CREAT, 0644));
        UniqueFd e(open(cut.c_str(), O_RDWR | O_CREAT, 0644));
        Write(a.get(), "on the disk", 0);
        Write(b.get(), "line one\n", -1);
        Write(d.get(), "named MOVED", 0);
        Write(e.get(), "0123456789", 0);
        if (fdatasync(a.get()) != 0) std::exit(1);
        NoteFlush();  // everything above is on the disk now
        Write(a.get(), "IN CACHE", 3);
        Write(b.get(), "line two\n", -1);
        UniqueFd c(open(made.c_str(), O_RDWR | O_CREAT, 0644));
        Write(c.get(), "made since", 0);
        Write(d.get(), "changed", 0);
        if (rename(moved.c_str(), (moved + ".2").c_str()) != 0) std::exit(1);
        NoteResize(e.get(), 4);
        if (ftruncate(e.get(), 4) != 0) std::exit(1);
        FaultPoint("cut");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // Before "IN CACHE" went over them, the eight bytes from offset 3, "the disk", were kept.
  EXPECT_EQ(Read(kept), "on the disk");
  // Only KEPT was synced, yet one flush counts for every file: GROWN had 9 bytes at its first
  // write after it and is cut back to 9.
  EXPECT_EQ(Read(grown), "line one\n");
  EXPECT_TRUE(std::ifstream(made).good()) << "a name made stays";
  EXPECT_EQ(Read(made), "");
  EXPECT_EQ(Read(moved + ".2"), "named MOVED") << "a rename stays, its file's writes go";
  // NoteResize kept bytes 4 to 9, "456789"; they are written back and the size set to 10 again.
  EXPECT_EQ(Read(cut), "0123456789");
  std::filesystem::remove_all(dir);
}

TEST(WriteLogTest, InertWithoutAPowerCutInThePlan) {
  char pattern[] = "/tmp/kavro-writelog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/F";
  EXPECT_EXIT(
      {
        SetFaultPlan("stop", "");
        UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT, 0644));
        Write(fd.get(), "kept by the cache", 0);
        FaultPoint("stop");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(Read(path), "kept by the cache") << "a kill loses nothing the page cache holds";
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kavro
