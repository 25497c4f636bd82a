// The writes since the last flush, per file (by device and inode, through
// a descriptor of its own, so that a file renamed or removed since is
// still put back): its size at the first write, and the bytes each write
// covered before it was made.
#include "util/write_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/unique_fd.h"

namespace kavro {
namespace {

struct Region {
  int64_t offset;
  std::string before;  // the bytes there before the write (those the file had)
};

struct FileLog {
  UniqueFd fd;
  int64_t size = 0;  // at the first write since the last flush
  std::vector<Region> regions;
};

std::atomic<bool> g_keep{false};

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::pair<dev_t, ino_t>, FileLog>& Log() {
  static std::map<std::pair<dev_t, ino_t>, FileLog> log;
  return log;
}

// The file's log, made at its first write since the last flush; null for
// a descriptor that is no regular file.
FileLog* LogOf(int fd, struct stat* st) {
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) return nullptr;
  auto [it, made] = Log().try_emplace({st->st_dev, st->st_ino});
  if (made) {
    it->second.fd.Reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    it->second.size = st->st_size;
  }
  return it->second.fd.ok() ? &it->second : nullptr;
}

void KeepBytes(FileLog& file, int64_t offset, int64_t length, int64_t size_now) {
  const int64_t end = std::min(offset + length, size_now);
  Region region{offset,
                std::string(end > offset ? static_cast<std::size_t>(end - offset) : 0, '\0')};
  if (!region.before.empty()) {
    const ssize_t got = pread(file.fd.get(), region.before.data(), region.before.size(), offset);
    region.before.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  file.regions.push_back(std::move(region));
}

}  // namespace

void KeepUnflushedWrites(bool keep) {
  std::lock_guard<std::mutex> hold(LogMutex());
  Log().clear();
  g_keep.store(keep, std::memory_order_relaxed);
}

void NoteWrite(int fd, int64_t offset, std::size_t length) {
  if (!g_keep.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(LogMutex());
  struct stat st;
  FileLog* file = LogOf(fd, &st);
  if (!file) return;
  if (offset < 0) {
    const int flags = fcntl(fd, F_GETFL);
    offset = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(fd, 0, SEEK_CUR);
  }
  KeepBytes(*file, offset, static_cast<int64_t>(length), st.st_size);
}

void NoteResize(int fd, int64_t size) {
  if (!g_keep.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(LogMutex());
  struct stat st;
  FileLog* file = LogOf(fd, &st);
  // What a cut takes away is kept; what a growth adds goes with the size.
  if (file && size < st.st_size) KeepBytes(*file, size, st.st_size - size, st.st_size);
}

void NoteFlush() {
  if (!g_keep.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> hold(LogMutex());
  Log().clear();
}

void DropUnflushedWrites() {
  std::lock_guard<std::mutex> hold(LogMutex());
  for (auto& [key, file] : Log()) {
    for (auto it = file.regions.rbegin(); it != file.regions.rend(); ++it) {
      if (!it->before.empty())
        (void)!pwrite(file.fd.get(), it->before.data(), it->before.size(), it->offset);
    }
    (void)!ftruncate(file.fd.get(), file.size);
  }
  Log().clear();
}

}  // namespace kavro
