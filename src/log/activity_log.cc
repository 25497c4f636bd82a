// The node's own activity log and its transfer into the usage log that all
// nodes share. Between transferring nodes KAVRO.LCK admits one at a time;
// inside the usage log the copy runs under a region lock over all but the
// first byte, which a second node waits for rather than writing in between,
// and the place to write is found again once that lock is held, so that a
// node's lines always land as one block after everything already there.
#include "log/activity_log.h"

#include <unistd.h>

#include <cstdio>

#include "storage/text_file.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

constexpr std::size_t kMaxLine = 255;
constexpr uint8_t kContinuationMark = 0xDD;
constexpr int32_t kUsageLockOffset = 1;
constexpr int32_t kUsageLockLength = 2147483647;
// A usage log that keeps refusing to open (no permission, a bad path) is
// given up after this long; the activity log stays for the next visit.
constexpr int kUsageOpenRetryMs = 100;
constexpr int kUsageOpenWaitMs = 10000;
// How long a transfer waits for another node's copy (one that got past a
// lock file judged stale) before it goes ahead regardless.
constexpr int kRegionRetryMs = 50;
constexpr int kRegionWaitMs = 30000;

std::string StampedPrefix(const LocalTime& t) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "    KAVRO [%04d.%02d.%02d](%02d:%02d:%02d) ", t.year, t.month,
                t.day, t.hour, t.minute, t.second);
  return stamp;
}

std::string ContinuationPrefix() {
  return std::string(10, ' ') + static_cast<char>(kContinuationMark);
}

void NotSaved(LocalConsole& console, const std::string& path) {
  console.LocalLine("Error accessing file, " + path + "!");
  console.LocalLine("Log file not saved...");
}

// True once the usage log opens for reading or turns out not to exist yet.
bool UsageLogReachable(Clock& clock, SharedTextFile& usage) {
  for (int waited = 0;; waited += kUsageOpenRetryMs) {
    int rc = usage.OpenRead();
    if (rc == 0) (void)usage.Close();  // a reader's close reports nothing
    if (rc == 0 || rc == kDosFileNotFound) return true;
    // A FIFO, a device or a directory of that name never becomes a file,
    // nor does a symbolic link the door never opens.
    const std::string path = ResolveDosPath(usage.name());
    const NameKind kind = KindOfName(path);
    if (kind == NameKind::kOther || kind == NameKind::kDirectory || IsSymbolicLink(path))
      return false;
    if (waited >= kUsageOpenWaitMs) return false;
    clock.SleepMs(kUsageOpenRetryMs);
  }
}

void LockUsageLog(Clock& clock, int handle) {
  for (int waited = 0;; waited += kRegionRetryMs) {
    // Past the bound the copy goes ahead unlocked, as it does without
    // KAVRO.LCK.
    if (LockRegion(handle, Lock, kUsageLockOffset, kUsageLockLength) != kDosLockViolation ||
        waited >= kRegionWaitMs)
      return;
    clock.SleepMs(kRegionRetryMs);
  }
}

// A line that a visit killed in mid-write left without its line end is
// ended first, so that the next visit's lines start on lines of their own
// instead of joining it.
void EndTornLine(SharedTextFile& log) {
  const off_t end = lseek(log.handle(), 0, SEEK_CUR);
  if (end <= 0) return;
  char last = 0;
  if (pread(log.handle(), &last, 1, end - 1) == 1 && last != '\n') log.Write("\r\n");
}

}  // namespace

std::string ActivityLogPath(const std::string& directory, uint16_t node) {
  return directory + "KVRLOG." + std::to_string(node);
}

namespace {

// -1 when the log cannot be opened, else the result of closing it.
int AppendLine(const std::string& path, const std::string& prefix, std::string_view text) {
  SharedTextFile log;
  log.AssignShared(path);
  if (log.Append() != 0) return -1;
  EndTornLine(log);
  log.Write(prefix);
  // Names and other drop-file texts in a line are the caller's to choose:
  // the sysop's viewer must show them, not obey them, and a line end in a
  // name must not start a line of its own.
  log.WriteLine(VisibleText(text).substr(0, kMaxLine));
  return log.Close();
}

}  // namespace

void WriteActivityLog(Clock& clock, LocalConsole& console, const std::string& path, bool stamped,
                      std::string_view text) {
  const int rc = AppendLine(path, stamped ? StampedPrefix(clock.Now()) : ContinuationPrefix(), text);
  if (rc > 0) RunTimeError(console, rc);  // a log that cannot be opened loses the event
}

bool AppendActivityLine(const std::string& path, std::string_view text) {
  return AppendLine(path, ContinuationPrefix(), text) == 0;
}

bool AppendStampedLine(Clock& clock, const std::string& path, std::string_view text) {
  return AppendLine(path, StampedPrefix(clock.Now()), text) == 0;
}

void AcquireLockFile(LockFile& lock, LocalConsole& console) {
  console.LocalText("[");
  bool alarm = false;
  lock.AcquireLockFile([&console, &alarm](LockFileWait wait) {
    alarm = alarm || wait != LockFileWait::kTry;
    console.LocalText(wait == LockFileWait::kTry ? "*" : "\a\a\a\aSYSOP: Possible node crash.");
    console.Present();
  });
  // The stars only show the wait; the alarm is news for the sysop.
  console.LocalLine("]", alarm ? LocalKind::kNote : LocalKind::kProgress);
}

void TransferActivityLog(Clock& clock, LocalConsole& console, const std::string& usage_log,
                         const std::string& activity_log) {
  console.ActivityLogMoving();
  LockFile lock(clock);
  AcquireLockFile(lock, console);
  SharedTextFile usage;
  SharedTextFile activity;
  usage.AssignShared(usage_log);
  activity.AssignShared(activity_log);
  if (!UsageLogReachable(clock, usage)) {
    NotSaved(console, usage_log);
    return;
  }
  if (activity.OpenRead() != 0) {
    NotSaved(console, activity_log);
    return;
  }
  if (usage.Append() != 0) {
    (void)activity.Close();  // a reader's close reports nothing
    NotSaved(console, usage_log);
    return;
  }
  console.LocalText("Transfering " + activity_log + " to " + usage_log + "...");
  LockUsageLog(clock, usage.handle());
  usage.SeekDataEnd();
  int count = 0;
  std::string line;
  while (activity.ReadLine(line)) {
    usage.WriteLine(line);
    ++count;
  }
  // Everything is written before the lock goes, so the next node's lines
  // cannot land in front of this node's last buffer.
  int written = usage.FlushBuffer();
  // A lock that cannot be let go now goes with the descriptor at the close.
  (void)LockRegion(usage.handle(), Unlock, kUsageLockOffset, kUsageLockLength);
  int closed = usage.Close();
  if (written == 0) written = closed;
  int read = activity.read_error();
  (void)activity.Close();  // a reader's close reports nothing
  if (written != 0 || read != 0) {
    // The activity log is kept, to go with the next visit's transfer.
    console.LocalLine("");
    lock.ReleaseLockFile();  // the program ends here: no guard's end runs
    RunTimeError(console, written != 0 ? written : read);
  }
  console.LocalLine("Done. [" + std::to_string(count) + " Line(s)]", LocalKind::kProgress);
  // Nothing more can be done here about a log that stays: the program is
  // ending.
  (void)activity.Erase();
}

}  // namespace kavro
