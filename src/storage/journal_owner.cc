// The owner a journal names, read from the system, and the judgement of
// whether it is gone.
#include "storage/journal_owner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "storage/journal_format.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// A small file of /proc read whole; empty when it cannot be.
std::string ReadSmall(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return "";
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > 4096) break;
  }
  return text;
}

std::string FirstLine(std::string text) {
  if (std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// Field 22 of /proc/<pid>/stat, counted after the command's closing
// parenthesis (the command may hold spaces and parentheses itself); 0
// when it cannot be read.
uint64_t StartedOf(const std::string& stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* at = stat.c_str() + close + 1;
  // Fields 3..21 come before it.
  for (int field = 3; field <= 22; ++field) {
    while (*at == ' ') ++at;
    if (*at == '\0') return 0;
    if (field == 22) return std::strtoull(at, nullptr, 10);
    while (*at != ' ' && *at != '\0') ++at;
  }
  return 0;
}

int64_t Ms(clockid_t id) {
  struct timespec now {};
  clock_gettime(id, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::mutex& HeldMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<uint64_t>& Held() {
  static std::set<uint64_t> held;
  return held;
}

bool HoldsJournal(uint64_t instance) {
  std::lock_guard<std::mutex> hold(HeldMutex());
  return Held().count(instance) != 0;
}

SystemOwnerWorld& SystemWorld() {
  static SystemOwnerWorld world;
  return world;
}

OwnerWorld* g_world = nullptr;

std::string ClockText(int64_t wall_ms) {
  const time_t seconds = static_cast<time_t>(wall_ms / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S UTC", &utc);
  return text;
}

}  // namespace

bool JournalOwner::SameMachine(const JournalOwner& other) const {
  return !boot_id.empty() && !host.empty() && !pids.empty() && boot_id == other.boot_id &&
         host == other.host && pids == other.pids;
}

JournalOwner SystemOwnerWorld::Self() const {
  // What stays for the process's life is read once; the pid and its start
  // are read each time, since a child of fork() is an owner of its own.
  static const std::string boot = FirstLine(ReadSmall("/proc/sys/kernel/random/boot_id"));
  static const std::string host = [] {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return std::string(name);
  }();
  static const std::string pids = [] {
    char link[128];
    const ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
  }();
  JournalOwner self;
  self.boot_id = boot;
  self.host = host;
  self.pids = pids;
  self.pid = getpid();
  self.started = StartedOf(ReadSmall("/proc/self/stat"));
  return self;
}

ProcessLook SystemOwnerWorld::Look(long pid, uint64_t started) const {
  if (pid <= 0) return ProcessLook::kUnknown;
  const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat");
  if (!stat.empty()) {
    // A process that has exited but is not yet reaped holds nothing.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() &&
        (stat[close + 2] == 'Z' || stat[close + 2] == 'X'))
      return ProcessLook::kGone;
    const uint64_t now = StartedOf(stat);
    if (now == 0 || started == 0) return ProcessLook::kUnknown;
    return now == started ? ProcessLook::kRunning : ProcessLook::kGone;
  }
  // Not in /proc: gone, when /proc shows this process and the kernel
  // knows no such pid; another user's hidden process is not.
  if (ReadSmall("/proc/self/stat").empty()) return ProcessLook::kUnknown;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return ProcessLook::kGone;
  return ProcessLook::kUnknown;
}

int64_t SystemOwnerWorld::WallMs() const { return Ms(CLOCK_REALTIME); }

int64_t SystemOwnerWorld::SteadyMs() const { return Ms(CLOCK_BOOTTIME); }

OwnerWorld& TheOwnerWorld() { return g_world ? *g_world : SystemWorld(); }

OwnerWorldScope::OwnerWorldScope(OwnerWorld& world) : previous_(g_world) { g_world = &world; }

OwnerWorldScope::~OwnerWorldScope() { g_world = previous_; }

void HoldingJournal(uint64_t instance, bool held) {
  std::lock_guard<std::mutex> hold(HeldMutex());
  if (held) {
    Held().insert(instance);
  } else {
    Held().erase(instance);
  }
}

std::string OwnerWords(const JournalOwner& owner) {
  return EscapeText(owner.boot_id) + " " + EscapeText(owner.host) + " " + EscapeText(owner.pids) +
         " " + std::to_string(owner.started);
}

bool ParseOwnerWords(const std::vector<std::string>& words, std::size_t at, long pid,
                     JournalOwner* owner) {
  if (words.size() < at + 4) return false;
  const std::string& started = words[at + 3];
  if (started.empty() || started.find_first_not_of("0123456789") != std::string::npos) return false;
  owner->boot_id = UnescapeText(words[at]);
  owner->host = UnescapeText(words[at + 1]);
  owner->pids = UnescapeText(words[at + 2]);
  owner->pid = pid;
  owner->started = std::strtoull(started.c_str(), nullptr, 10);
  return true;
}

OwnerVerdict JudgeOwner(const JournalContents& head, int64_t modified_ms) {
  OwnerVerdict verdict;
  // An older door's journal names no owner: its free lock decides, as it
  // always did.
  if (!head.has_header || head.version < 4) {
    verdict.gone = true;
    return verdict;
  }
  // Its owner let it go, leaving it for the next recovery.
  if (head.lease_ms && *head.lease_ms == 0) {
    verdict.gone = true;
    return verdict;
  }
  const OwnerWorld& world = TheOwnerWorld();
  const JournalOwner& owner = head.owner;
  const JournalOwner self = world.Self();
  if (owner.SameMachine(self)) {
    if (owner.pid == self.pid && owner.started == self.started) {
      // This very process: it let the journal go unless it holds it still.
      verdict.gone = !HoldsJournal(head.instance);
      if (!verdict.gone) verdict.why = "it is this process's own";
      return verdict;
    }
    switch (world.Look(owner.pid, owner.started)) {
      case ProcessLook::kGone:
        verdict.gone = true;
        return verdict;
      case ProcessLook::kRunning:
        verdict.why = "its process " + std::to_string(owner.pid) + " still runs";
        return verdict;
      case ProcessLook::kUnknown:
        break;  // the lease decides, as for another machine
    }
  }
  const int64_t stamp = head.lease_ms ? *head.lease_ms : modified_ms;
  const int64_t past = stamp + kLeasePastMs;
  verdict.gone = world.WallMs() >= past;
  if (!verdict.gone) {
    verdict.why = "its visit on " + (owner.host.empty() ? std::string("another machine") : owner.host) +
                  " (process " + std::to_string(owner.pid) + ") holds its lease until " +
                  ClockText(past);
  }
  return verdict;
}

OwnerVerdict JudgeJournalOwner(int fd) {
  // The first line and the lease are far inside this.
  char buffer[4096];
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
  }
  std::string data(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  // Only whole lines: what follows the last line end may be mid-write.
  data.resize(data.rfind('\n') == std::string::npos ? 0 : data.rfind('\n') + 1);
  struct stat st {};
  int64_t modified_ms = 0;
  if (fstat(fd, &st) == 0)
    modified_ms = int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1000000;
  return JudgeOwner(ParseJournal(data), modified_ms);
}

bool FreshJournalAbandoned(const std::string& path, long pid) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct flock look {};
  look.l_type = F_WRLCK;
  look.l_whence = SEEK_SET;
  if (fcntl(fd.get(), F_OFD_GETLK, &look) != 0 || look.l_type != F_UNLCK) return false;
  char buffer[4096];
  const ssize_t got = pread(fd.get(), buffer, sizeof buffer, 0);
  const JournalContents head =
      ParseJournal(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0));
  if (head.has_header && head.version >= 4) return JudgeJournalOwner(fd.get()).gone;
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace kavro
