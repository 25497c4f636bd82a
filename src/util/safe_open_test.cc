// Safe opens: only regular files open, nothing behind a name blocks, and
// reads stop at the cap.
#include "util/safe_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Each case calls OpenRegular with its default FinalLink::kRefused, so the name is looked at with
// lstat and a link is refused even when it leads to a regular file. The only names that open are
// REGULAR and NEW, which O_CREAT makes.
TEST(SafeOpenTest, OnlyARegularFileOpensAndNothingBlocks) {
  TempDir dir;
  // Devices made in the test's own directory (root only).
  const bool devices = dir.MakeZeroDevice("ZERO") && dir.MakeNullDevice("NULL");
  dir.Write("REGULAR", "data");
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir.File("DIR").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.File("FIFO").c_str(), dir.File("LINK-TO-FIFO").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("REGULAR").c_str(), dir.File("LINK-TO-REGULAR").c_str()), 0);
  const struct {
    std::string path;
    int flags;
    int error;  // 0: opens
  } cases[] = {
      {.path = dir.File("REGULAR"), .flags = O_RDONLY, .error = 0},
      {.path = dir.File("REGULAR"), .flags = O_RDWR, .error = 0},
      {.path = dir.File("MISSING"), .flags = O_RDONLY, .error = ENOENT},
      {.path = dir.File("FIFO"), .flags = O_RDONLY, .error = EACCES},
      {.path = dir.File("FIFO"), .flags = O_WRONLY, .error = EACCES},
      {.path = dir.File("FIFO"), .flags = O_RDWR | O_CREAT, .error = EACCES},
      {.path = dir.File("DIR"), .flags = O_RDONLY, .error = EACCES},
      {.path = dir.File("DIR"), .flags = O_WRONLY, .error = EACCES},
      {.path = dir.File("ZERO"), .flags = O_RDONLY, .error = EACCES},
      {.path = dir.File("NULL"), .flags = O_WRONLY, .error = EACCES},
      {.path = dir.File("LINK-TO-FIFO"), .flags = O_RDONLY, .error = EACCES},
      {.path = dir.File("LINK-TO-REGULAR"), .flags = O_RDONLY, .error = EACCES},
      {.path = dir.File("NEW"), .flags = O_WRONLY | O_CREAT, .error = 0},
  };
  for (const auto& c : cases) {
    // Without the devices these names may be missing, and the open would then give ENOENT instead
    // of the EACCES the case expects.
    if (!devices && (c.path == dir.File("ZERO") || c.path == dir.File("NULL"))) continue;
    SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
    auto start = std::chrono::steady_clock::now();
    // Cleared so that an EACCES left by the case before cannot pass for this one's.
    errno = 0;
    int fd = OpenRegular(c.path, c.flags);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      // OpenRegular adds O_NONBLOCK for the open itself and must take it off again, since no case
      // here asks for it.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
      // No case passes O_CLOEXEC, so the flag can only come from OpenRegular.
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
  }
  // The skip stands after the loop, so the cases that need no device have been checked by then.
  if (!devices) GTEST_SKIP() << "the device cases need root, to make the devices (mknod)";
}

// The door's own files refuse a link behind their name at every open; only
// a read of a file that says it may be linked goes through one, and no
// write or create ever does, whatever the caller asks.
TEST(SafeOpenTest, ALinkBehindTheNameIsOpenedOnlyByAReadThatAllowsIt) {
  TempDir dir;
  TempDir elsewhere;
  elsewhere.Write("TARGET", "kept");
  ASSERT_EQ(symlink(elsewhere.File("TARGET").c_str(), dir.File("LINK").c_str()), 0);
  // NEW is not made in the other directory, so a create that went through this link would leave a
  // file there, which the loop looks for.
  ASSERT_EQ(symlink(elsewhere.File("NEW").c_str(), dir.File("DANGLING").c_str()), 0);
  // FollowsLink needs all three: kFollowed, O_RDONLY as access mode, and neither O_CREAT nor
  // O_TRUNC. So O_RDONLY | O_TRUNC is refused although it only reads by its access mode: it would
  // empty the target.
  const struct {
    const char* name;
    int flags;
    FinalLink link;
    int error;  // 0: opens
  } cases[] = {
      {.name = "LINK", .flags = O_RDONLY, .link = FinalLink::kRefused, .error = EACCES},
      {.name = "LINK", .flags = O_RDONLY, .link = FinalLink::kFollowed, .error = 0},
      {.name = "LINK", .flags = O_RDWR, .link = FinalLink::kFollowed, .error = EACCES},
      {.name = "LINK", .flags = O_WRONLY | O_APPEND, .link = FinalLink::kRefused, .error = EACCES},
      {.name = "LINK", .flags = O_RDONLY | O_TRUNC, .link = FinalLink::kFollowed, .error = EACCES},
      {.name = "LINK", .flags = O_RDWR | O_CREAT | O_TRUNC, .link = FinalLink::kRefused, .error = EACCES},
      {.name = "DANGLING", .flags = O_WRONLY | O_CREAT, .link = FinalLink::kFollowed, .error = EACCES},
      {.name = "DANGLING", .flags = O_RDWR | O_CREAT, .link = FinalLink::kRefused, .error = EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags) +
                 (c.link == FinalLink::kFollowed ? " followed" : " refused"));
    errno = 0;
    const int fd = OpenRegular(dir.File(c.name), c.flags, 0666, c.link);
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      // The first byte of "kept" shows that the descriptor is the target's.
      char byte = 0;
      EXPECT_EQ(read(fd, &byte, 1), 1);
      EXPECT_EQ(byte, 'k');
      close(fd);
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, c.error);
    }
    // Checked after each case, refused ones included: an open with O_TRUNC that got through would
    // empty the target even if the result were an error.
    EXPECT_EQ(elsewhere.Read("TARGET"), "kept");
    EXPECT_FALSE(elsewhere.Exists("NEW")) << "created through a dangling link";
  }
  int fd = -1;
  EXPECT_EQ(OpenRegularDos(dir.File("LINK"), O_RDWR, &fd), 5) << "access denied, as a FIFO is";
  EXPECT_TRUE(IsSymbolicLink(dir.File("LINK")));
  // IsSymbolicLink uses lstat, which sees the link itself, so a missing target makes no
  // difference; for MISSING lstat fails and the answer is false.
  EXPECT_TRUE(IsSymbolicLink(dir.File("DANGLING")));
  EXPECT_FALSE(IsSymbolicLink(elsewhere.File("TARGET")));
  EXPECT_FALSE(IsSymbolicLink(dir.File("MISSING")));
}

// KindOfName only calls stat, so the FIFO, which has nobody at its other end, cannot hold it up.
TEST(SafeOpenTest, NamesAreToldApartWithoutOpeningThem) {
  TempDir dir;
  // Devices made in the test's own directory (root only).
  const bool devices = dir.MakeZeroDevice("ZERO") && dir.MakeNullDevice("NULL");
  dir.Write("REGULAR", "data");
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir.File("DIR").c_str(), 0755), 0);
  const struct {
    std::string path;
    NameKind kind;
  } cases[] = {
      {.path = dir.File("REGULAR"), .kind = NameKind::kRegular},
      {.path = dir.File("MISSING"), .kind = NameKind::kMissing},
      {.path = dir.File("FIFO"), .kind = NameKind::kOther},
      {.path = dir.File("DIR"), .kind = NameKind::kDirectory},
      {.path = dir.File("ZERO"), .kind = NameKind::kOther},
  };
  for (const auto& c : cases) {
    // A device that could not be made would come back as kMissing, not kOther.
    if (!devices && (c.path == dir.File("ZERO") || c.path == dir.File("NULL"))) continue;
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KindOfName(c.path), c.kind);
  }
  if (!devices) GTEST_SKIP() << "the device cases need root, to make the devices (mknod)";
}

TEST(SafeOpenTest, ADescriptorIsStillNamedUntilItsFileIsRemovedOrReplaced) {
  TempDir dir;
  dir.Write("KVROUT.1", "a");
  const int fd = open(dir.File("KVROUT.1").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsStillNamed(fd, dir.File("KVROUT.1")));
  // The descriptor stays open on a file that has no name left: its link count is 0, which is
  // enough for IsStillNamed to say no.
  ASSERT_EQ(unlink(dir.File("KVROUT.1").c_str()), 0);
  EXPECT_FALSE(IsStillNamed(fd, dir.File("KVROUT.1"))) << "removed";
  // The open descriptor keeps the removed file's inode in use, so the new file gets another one
  // and cannot be taken for the old.
  dir.Write("KVROUT.1", "b");
  EXPECT_FALSE(IsStillNamed(fd, dir.File("KVROUT.1"))) << "another file of that name";
  close(fd);
  const int again = open(dir.File("KVROUT.1").c_str(), O_RDONLY);
  ASSERT_GE(again, 0);
  // After the rename the held file still has one link, so the count tells nothing here. Only the
  // lstat of the path does: it gives the link's own inode, where stat would reach MOVED and find
  // the held file again.
  ASSERT_EQ(rename(dir.File("KVROUT.1").c_str(), dir.File("MOVED").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("MOVED").c_str(), dir.File("KVROUT.1").c_str()), 0);
  EXPECT_FALSE(IsStillNamed(again, dir.File("KVROUT.1"))) << "a link to it in its place";
  close(again);
}

TEST(SafeOpenTest, ReadsStopAtTheCap) {
  TempDir dir;
  // ReadCapped takes at most 65536 bytes at a time. With 100000 bytes, full reads give 65536 and
  // 34464, and a third, for the one byte past the cap, gets 0: kRead. With 100001 the second read
  // gets 34465, the total passes the cap, and data is cut back to 100000: kTooBig.
  const struct {
    std::size_t size;
    ReadOutcome outcome;
  } cases[] = {
      {.size = 0, .outcome = ReadOutcome::kRead},
      {.size = 100, .outcome = ReadOutcome::kRead},
      {.size = 100000, .outcome = ReadOutcome::kRead},
      {.size = 100001, .outcome = ReadOutcome::kTooBig},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    dir.Write("F", std::string(c.size, 'x'));
    int fd = OpenRegular(dir.File("F"), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string data;
    EXPECT_EQ(ReadCapped(fd, 100000, &data), c.outcome);
    EXPECT_EQ(data.size(), std::min<std::size_t>(c.size, 100000));
    close(fd);
  }
}

TEST(SafeOpenTest, FailuresAreTheirDosCodes) {
  TempDir dir;
  // Devices made in the test's own directory (root only).
  const bool devices = dir.MakeZeroDevice("ZERO") && dir.MakeNullDevice("NULL");
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir.File("DIR").c_str(), 0755), 0);
  dir.Write("REGULAR", "data");
  // For code 2 or 3 OpenRegularDos looks at the directory above a name that gave ENOENT: it exists
  // for MISSING, but not for NO-SUCH-DIR/FILE. REGULAR/FILE fails with ENOTDIR instead, so it
  // skips that look and gets its 3 from DosErrorFromErrno.
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {.path = dir.File("REGULAR"), .code = 0},
      {.path = dir.File("MISSING"), .code = 2},
      {.path = dir.File("NO-SUCH-DIR/FILE"), .code = 3},
      {.path = dir.File("REGULAR/FILE"), .code = 3},
      {.path = dir.File("FIFO"), .code = 5},
      {.path = dir.File("DIR"), .code = 5},
      {.path = dir.File("ZERO"), .code = 5},
  };
  for (const auto& c : cases) {
    if (!devices && (c.path == dir.File("ZERO") || c.path == dir.File("NULL"))) continue;
    SCOPED_TRACE(c.path);
    int fd = -1;
    EXPECT_EQ(OpenRegularDos(c.path, O_RDONLY, &fd), c.code);
    // On failure fd holds the -1 of OpenRegular, so there is nothing to close.
    EXPECT_EQ(fd >= 0, c.code == 0);
    if (fd >= 0) close(fd);
  }
  if (!devices) GTEST_SKIP() << "the device cases need root, to make the devices (mknod)";
}

TEST(SafeOpenTest, WholeFilesAreReadUpToTheCapAndDevicesNotAtAll) {
  TempDir dir;
  // Devices made in the test's own directory (root only).
  const bool devices = dir.MakeZeroDevice("ZERO") && dir.MakeNullDevice("NULL");
  dir.Write("SMALL", "line\r\n");
  // EXACT and HUGE differ by one byte, 1048576 against 1048577, so they stand on either side of
  // the too_big limit.
  dir.Write("EXACT", std::string(kOutsideFileCap, 'x'));
  dir.Write("HUGE", std::string(kOutsideFileCap + 1, 'x'));
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0666), 0);
  const struct {
    std::string path;
    int code;
    std::size_t size;
    bool too_big;
  } cases[] = {
      {.path = dir.File("SMALL"), .code = 0, .size = 6, .too_big = false},
      {.path = dir.File("EXACT"), .code = 0, .size = kOutsideFileCap, .too_big = false},
      {.path = dir.File("HUGE"), .code = 0, .size = kOutsideFileCap, .too_big = true},
      {.path = dir.File("FIFO"), .code = 5, .size = 0, .too_big = false},
      {.path = dir.File("ZERO"), .code = 5, .size = 0, .too_big = false},
      {.path = dir.File("MISSING"), .code = 2, .size = 0, .too_big = false},
  };
  for (const auto& c : cases) {
    if (!devices && (c.path == dir.File("ZERO") || c.path == dir.File("NULL"))) continue;
    SCOPED_TRACE(c.path);
    auto start = std::chrono::steady_clock::now();
    // Both outputs start out wrong: no case expects 5 bytes, and too_big is the opposite of the
    // expected value. A call that left them untouched would fail the checks.
    std::string data = "stale";
    bool too_big = !c.too_big;
    EXPECT_EQ(ReadRegularFile(c.path, kOutsideFileCap, &data, &too_big), c.code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(data.size(), c.size);
    if (c.code == 0) {
      EXPECT_EQ(too_big, c.too_big);
    }
  }
  if (!devices) GTEST_SKIP() << "the device cases need root, to make the devices (mknod)";
}

TEST(SafeOpenTest, AFifoWithAWriterIsStillRefused) {
  // A writer on the other end would let a non-blocking open succeed and
  // reads then wait on that writer: the name is refused all the same.
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("FIFO").c_str(), 0666), 0);
  // The reading end comes first, because a non-blocking open for writing fails with ENXIO while a
  // FIFO has no reader. O_NONBLOCK lets this open return without a writer.
  int reader_side = open(dir.File("FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader_side, 0);
  int writer = open(dir.File("FIFO").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  errno = 0;
  // The refusal comes from the lstat before the open, which sees a FIFO whoever holds its ends.
  EXPECT_EQ(OpenRegular(dir.File("FIFO"), O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
  close(writer);
  close(reader_side);
}

}  // namespace
}  // namespace kavro
