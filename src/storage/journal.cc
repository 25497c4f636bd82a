// The node journal on disk: lines appended with one pwrite each at the
// journal's known end (a failed append is cut off again, so a full disk
// never leaves a torn line for later lines to hide behind), flushed with
// fdatasync only where a record's write must follow (a Begin line) or a
// hand-over's rename (a P line), under an exclusive open-file-description
// lock for as long as the visit runs.
#include "storage/journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "storage/journal_format.h"
#include "storage/record_file.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/safe_open.h"
#include "util/write_log.h"

namespace kavro {
namespace {

uint32_t Checksum(const std::string& body) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : body) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string Sealed(const std::string& body) {
  char sum[16];
  std::snprintf(sum, sizeof sum, " *%08" PRIx32 "\n", Checksum(body));
  return body + sum;
}

std::string LegText(const Leg& leg) {
  return std::to_string(static_cast<int>(leg.pot)) + "," + std::to_string(leg.record) + "," +
         std::to_string(leg.minutes) + "," + std::to_string(leg.bytes) + "," +
         std::to_string(leg.withdrawn);
}

bool ParseLeg(const std::string& text, Leg* leg) {
  int pot = 0;
  long long record = 0, minutes = 0, bytes = 0, withdrawn = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d,%lld,%lld,%lld,%lld%c", &pot, &record, &minutes, &bytes,
                  &withdrawn, &tail) != 5)
    return false;
  if (pot < 1 || pot > 5) return false;
  leg->pot = static_cast<Pot>(pot);
  leg->record = static_cast<int32_t>(record);
  leg->minutes = minutes;
  leg->bytes = bytes;
  leg->withdrawn = static_cast<int32_t>(withdrawn);
  return true;
}

bool ToNumber(const std::string& text, long long* value);

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

bool FromHex(const std::string& text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1 ||
        !std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      return false;
    bytes->push_back(static_cast<char>(value));
  }
  return true;
}

std::string ImageText(const RecordImage& image) {
  std::string text = std::to_string(static_cast<int>(image.file) + 1) + "," +
                     std::to_string(image.index);
  for (const ByteRun& run : image.runs)
    text += "," + std::to_string(run.offset) + "," + Hex(run.before) + "," + Hex(run.after);
  return text;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(by, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool ParseImage(const std::string& text, RecordImage* image) {
  const std::vector<std::string> parts = Split(text, ',');
  long long file = 0, index = 0;
  if (parts.size() < 2 || (parts.size() - 2) % 3 != 0 || !ToNumber(parts[0], &file) ||
      !ToNumber(parts[1], &index) || file < 1 || file > 3 || index < 0)
    return false;
  image->file = static_cast<RecordFile>(file - 1);
  image->index = index;
  const std::size_t size = LayoutOf(image->file).size;
  for (std::size_t i = 2; i < parts.size(); i += 3) {
    long long offset = 0;
    ByteRun run;
    if (!ToNumber(parts[i], &offset) || offset < 0 || !FromHex(parts[i + 1], &run.before) ||
        !FromHex(parts[i + 2], &run.after) || run.before.size() != run.after.size() ||
        static_cast<std::size_t>(offset) + run.before.size() > size)
      return false;
    run.offset = static_cast<uint32_t>(offset);
    image->runs.push_back(std::move(run));
  }
  return true;
}

std::vector<std::string> Words(const std::string& body) {
  std::vector<std::string> words;
  std::istringstream in(body);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

bool ToNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool ToId(const std::string& text, uint64_t* id) {
  long long value = 0;
  if (!ToNumber(text, &value) || value < 0) return false;
  *id = static_cast<uint64_t>(value);
  return true;
}

// One sealed line into contents; false when it is malformed.
bool TakeLine(const std::string& body, JournalContents* contents) {
  std::vector<std::string> w = Words(body);
  if (w.empty()) return false;
  long long n = 0;
  if (w[0] == "KVRJ") {
    long long node = 0, pid = 0;
    // Version 4 is this door's, with its owner; 3, 2 and 1 an older
    // door's (1 without an instance).
    const bool owned = w.size() == 10 && w[1] == "4";
    const bool named = owned || (w.size() == 6 && (w[1] == "2" || w[1] == "3"));
    if (contents->has_header || !(named || (w.size() == 5 && w[1] == "1")) ||
        !ToNumber(w[2], &node) || !ToNumber(w[3], &pid) ||
        (owned && !ParseOwnerWords(w, 6, static_cast<long>(pid), &contents->owner)))
      return false;
    contents->version = w[1][0] - '0';
    if (named) {
      char* end = nullptr;
      errno = 0;
      contents->instance = std::strtoull(w[5].c_str(), &end, 16);
      if (errno != 0 || w[5].size() != 16 || !end || *end != '\0' || contents->instance == 0)
        return false;
    }
    contents->has_header = true;
    contents->node = static_cast<int>(node);
    contents->pid = static_cast<long>(pid);
    contents->caller = UnescapeText(w[4]);
    return true;
  }
  if (!contents->has_header) return false;
  if (w[0] == "E") {
    int64_t stamp = 0;
    if (contents->version < 4 || !ParseLeaseBody(w, &stamp)) return false;
    contents->lease_ms = stamp;
    return true;
  }
  if (w[0] == "B") {
    JournalTransaction t;
    if (w.size() < 4 || !ToId(w[1], &t.id) || !ToId(w[2], &t.undoes) || !ToNumber(w[3], &n) ||
        n < 0 || static_cast<std::size_t>(n) + 4 > w.size() || contents->Find(t.id))
      return false;
    for (long long i = 0; i < n; ++i) {
      Leg leg{};
      if (!ParseLeg(w[4 + i], &leg)) return false;
      t.legs.push_back(leg);
    }
    // This door's B lines go on with the records' images; an older door's
    // end with the legs.
    const std::size_t at = static_cast<std::size_t>(n) + 4;
    if (w.size() > at) {
      long long m = 0;
      if (!ToNumber(w[at], &m) || m < 0 || at + 1 + static_cast<std::size_t>(m) != w.size())
        return false;
      for (long long i = 0; i < m; ++i) {
        RecordImage image;
        if (!ParseImage(w[at + 1 + i], &image)) return false;
        t.images.push_back(std::move(image));
      }
      t.imaged = true;
    }
    t.writing.resize(t.legs.size());
    if (t.id > contents->last_id) contents->last_id = t.id;
    contents->transactions.push_back(std::move(t));
    return true;
  }
  if (w[0] == "W") {
    uint64_t id = 0;
    long long leg = 0, minutes = 0, bytes = 0;
    if (w.size() != 5 || !ToId(w[1], &id) || !ToNumber(w[2], &leg) || !ToNumber(w[3], &minutes) ||
        !ToNumber(w[4], &bytes))
      return false;
    JournalTransaction* t = contents->Find(id);
    if (!t || leg < 0 || static_cast<std::size_t>(leg) >= t->legs.size()) return false;
    if (t->writing[leg]) return false;  // a leg is marked once
    t->writing[leg] = LegAmounts{minutes, bytes};
    t->write_order.push_back(static_cast<int>(leg));
    return true;
  }
  if (w[0] == "D") {
    uint64_t id = 0;
    if (w.size() != 2 || !ToId(w[1], &id)) return false;
    JournalTransaction* t = contents->Find(id);
    if (!t) return false;
    t->done = true;
    return true;
  }
  if (w[0] == "R") {
    if (w.size() != 1) return false;
    if (!contents->recovery_after) contents->recovery_after = contents->last_id;
    return true;
  }
  if (w[0] == "L") {
    uint64_t id = 0;
    if (w.size() != 2 || !ToId(w[1], &id)) return false;
    contents->logged_upto = std::max(contents->logged_upto, id);
    return true;
  }
  if (w[0] == "H") {
    if (w.size() != 1 || !contents->prepared) return false;
    contents->handed_over = true;
    return true;
  }
  if (w[0] == "N") {
    if (w.size() != 1) return false;
    contents->prepared = false;
    contents->handed_over = false;
    contents->given_up.insert(contents->given_up.end(), contents->temps.begin(),
                              contents->temps.end());
    contents->temps.clear();
    return true;
  }
  if (w[0] == "P") {
    if (w.size() < 2 || !ToNumber(w[1], &n) || n < 0 || static_cast<std::size_t>(n) + 2 != w.size())
      return false;
    contents->prepared = true;
    contents->temps.clear();
    for (long long i = 0; i < n; ++i) contents->temps.push_back(UnescapeText(w[2 + i]));
    return true;
  }
  return false;
}

// Far beyond any visit's journal; what lies past it is not read.
constexpr std::size_t kJournalReadCap = 16u << 20;
constexpr off_t kJournalReserve = 64 * 1024;

int Fail(int err, const std::string& path) { return DosErrorFromErrno(err, IoOp::kWrite, path); }

// Never 0, which stands for no instance; a pid, a clock and a counter where
// the kernel gives no random bytes, so that two visits still differ.
uint64_t NewInstance() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    static uint64_t counter = 0;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    value = (uint64_t{static_cast<uint32_t>(getpid())} << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
            (static_cast<uint64_t>(now.tv_sec) << 20) ^ ++counter;
  }
  return value == 0 ? 1 : value;
}

}  // namespace

std::string EscapeText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c <= ' ' || c > '~' || c == '%' || c == ',') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out.empty() ? "%" : out;  // a lone % is the empty text
}

std::string UnescapeText(const std::string& text) {
  if (text == "%") return "";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      unsigned value = 0;
      if (std::sscanf(text.substr(i + 1, 2).c_str(), "%2X", &value) == 1) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

namespace {
std::string HeaderLine(const char* version, int node, long pid, const std::string& caller,
                       uint64_t instance) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, instance);
  return Sealed(std::string("KVRJ ") + version + " " + std::to_string(node) + " " +
                std::to_string(pid) + " " + EscapeText(caller) + " " + hex);
}
}  // namespace

std::string JournalHeaderLine(int node, long pid, const std::string& caller, uint64_t instance) {
  return HeaderLine("3", node, pid, caller, instance);
}

std::string OwnedHeaderLines(int node, const JournalOwner& owner, const std::string& caller,
                             uint64_t instance, int64_t lease_ms) {
  std::string first = HeaderLine("4", node, owner.pid, caller, instance);
  first.resize(first.rfind(" *"));  // unsealed again, for the owner's words
  return Sealed(first + " " + OwnerWords(owner)) + LeaseLine(lease_ms);
}

std::string OlderHeaderLine(int node, long pid, const std::string& caller, uint64_t instance) {
  return HeaderLine("2", node, pid, caller, instance);
}

std::string JournalHeaderLineWithoutInstance(int node, long pid, const std::string& caller) {
  return Sealed("KVRJ 1 " + std::to_string(node) + " " + std::to_string(pid) + " " +
                EscapeText(caller));
}

std::string SealedLine(const std::string& body) { return Sealed(body); }

bool UnsealedLine(const std::string& line, std::string* body) {
  std::size_t star = line.rfind(" *");
  unsigned sum = 0;
  if (star == std::string::npos || line.size() != star + 10 ||
      std::sscanf(line.c_str() + star + 2, "%8x", &sum) != 1 ||
      sum != Checksum(line.substr(0, star)))
    return false;
  *body = line.substr(0, star);
  return true;
}

namespace {
std::string LegsText(uint64_t id, uint64_t undoes, const std::vector<Leg>& legs) {
  std::string body = "B " + std::to_string(id) + " " + std::to_string(undoes) + " " +
                     std::to_string(legs.size());
  for (const Leg& leg : legs) body += " " + LegText(leg);
  return body;
}
}  // namespace

std::string BeginLine(uint64_t id, uint64_t undoes, const std::vector<Leg>& legs,
                      const std::vector<RecordImage>& images) {
  std::string body = LegsText(id, undoes, legs) + " " + std::to_string(images.size());
  for (const RecordImage& image : images) body += " " + ImageText(image);
  return Sealed(body);
}

std::string OlderBeginLine(uint64_t id, uint64_t undoes, const std::vector<Leg>& legs) {
  return Sealed(LegsText(id, undoes, legs));
}

std::string WritingLine(uint64_t id, int leg, const LegAmounts& before) {
  return Sealed("W " + std::to_string(id) + " " + std::to_string(leg) + " " +
                std::to_string(before.minutes) + " " + std::to_string(before.bytes));
}

std::string DoneLine(uint64_t id) { return Sealed("D " + std::to_string(id)); }

std::string PreparedLine(const std::vector<std::string>& temps) {
  std::string body = "P " + std::to_string(temps.size());
  for (const std::string& temp : temps) body += " " + EscapeText(temp);
  return Sealed(body);
}

std::string HandedOverLine() { return Sealed("H"); }

std::string NotHandedOverLine() { return Sealed("N"); }

std::string RecoveryBeginsLine() { return Sealed("R"); }

std::string LoggedLine(uint64_t id) { return Sealed("L " + std::to_string(id)); }

JournalTransaction* JournalContents::Find(uint64_t id) {
  for (JournalTransaction& t : transactions) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

JournalContents ParseJournal(const std::string& data) {
  JournalContents contents;
  std::size_t pos = 0;
  int lines = 0;
  while (pos < data.size()) {
    std::size_t end = data.find('\n', pos);
    if (end == std::string::npos) {
      contents.torn = true;
      break;
    }
    std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    std::string body;
    // The lease is rewritten in place while others may read: one read
    // half made tells no stamp, and the lines after it stand.
    if (++lines == 2 && contents.version >= 4 && LeaseShaped(line) && !UnsealedLine(line, &body)) {
      contents.good_bytes = pos;
      continue;
    }
    if (!UnsealedLine(line, &body) || !TakeLine(body, &contents)) {
      contents.torn = true;
      break;
    }
    contents.good_bytes = pos;
  }
  return contents;
}

std::string JournalName(int node) {
  return "KVRJRNL." + (node == kAdminNode ? std::string("ADM") : std::to_string(node));
}

std::string NodeText(int node) { return node == kAdminNode ? "ADM" : std::to_string(node); }

int JournalNodeOf(const std::string& name) {
  static const std::string kPrefix = "KVRJRNL.";
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 5) return -1;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != kPrefix[i]) return -1;
  }
  std::string tail = name.substr(kPrefix.size());
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (tail == "ADM") return kAdminNode;
  int node = 0;
  for (char c : tail) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    node = node * 10 + (c - '0');
  }
  return node;
}

std::string AnswersName(int node) { return "KVROUT." + std::to_string(node); }

// The lock goes with the descriptor; the file stays, its lease let go.
NodeJournal::~NodeJournal() {
  if (!lease_.keeping()) return;
  if (fd_.ok()) lease_.Release(fd_.get());
  HoldingJournal(instance_, false);
}

int NodeJournal::Create(const std::string& fpath, int node, const std::string& caller,
                        std::unique_ptr<NodeJournal>* out) {
  const std::string path = fpath + JournalName(node);
  // Written and locked under a name of its own first, then linked in: no
  // other node can ever find the journal without its lock and take it for
  // a dead visit's.
  const std::string fresh = path + "." + std::to_string(getpid());
  // The name is foreseeable, so it is made new or not at all: what stands
  // there (a dead process's of the same pid, or a link) is removed, never
  // opened.
  UniqueFd fd(OpenRegular(fresh, O_RDWR | O_CREAT | O_EXCL, 0666));
  if (!fd.ok() && errno == EEXIST && unlink(fresh.c_str()) == 0)
    fd.Reset(OpenRegular(fresh, O_RDWR | O_CREAT | O_EXCL, 0666));
  if (!fd.ok()) return DosErrorFromErrno(errno, IoOp::kCreate, fresh);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd.get(), F_OFD_SETLK, &fl) < 0) {
    const int err = errno;
    fd.Reset();
    unlink(fresh.c_str());
    return DosErrorFromErrno(err == EACCES ? EAGAIN : err, IoOp::kLock, fresh);
  }
  // Room for the visit's lines taken now, so that a disk that fills during
  // the visit still takes the steps that put its transfers right.
  (void)!fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, kJournalReserve);
  std::unique_ptr<NodeJournal> journal(new NodeJournal(path, std::move(fd), node, NewInstance()));
  // Its owner named and its lease begun in the same write: no journal is
  // ever seen with one and not the other.
  const OwnerWorld& world = TheOwnerWorld();
  const std::string header =
      OwnedHeaderLines(node, world.Self(), caller, journal->instance(), world.WallMs());
  int rc = journal->Append(header, true);
  if (rc == 0) {
    journal->lease_ = LeaseKeeper(path, static_cast<off_t>(header.size() - kLeaseLineSize));
    HoldingJournal(journal->instance(), true);
  }
  if (rc == 0 && link(fresh.c_str(), path.c_str()) != 0) {
    // A symbolic link in the journal's place is no journal of a visit: the
    // node's journal cannot be made (access denied), as for any file that
    // is not one the door may use.
    const int err = errno;
    if (err != EEXIST) {
      rc = DosErrorFromErrno(err, IoOp::kCreate, path);
    } else if (IsSymbolicLink(path)) {
      rc = kDosAccessDenied;
      NoteSystemFailure({.dos = rc, .op = IoOp::kCreate, .file = path,
                         .why = "it is a symbolic link, which the door does not open"});
    } else {
      rc = kDosSharingViolation;
      NoteSystemFailure({.dos = rc, .op = IoOp::kCreate, .file = path,
                         .why = "an earlier visit's journal is still there to be put right"});
    }
  }
  unlink(fresh.c_str());
  if (rc != 0) return rc;
  *out = std::move(journal);
  return 0;
}

int NodeJournal::Append(const std::string& line, bool flush) {
  if (!fd_.ok()) return kDosAccessDenied;
  if (lease_.lost()) return kDosDiskWriteError;  // not its owner's to write any more
  const int fd = fd_.get();
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return Fail(errno, path_);
  std::size_t done = 0;
  int err = FaultPoint("journal.append");
  if (err == 0) NoteWrite(fd, end, line.size());
  while (err == 0 && done < line.size()) {
    ssize_t n = pwrite(fd, line.data() + done, line.size() - done, end + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  if (err == 0 && flush) {
    // A line written and not yet on the disk: what a kill here leaves is
    // the line, what a power cut leaves is none.
    err = FaultPoint("journal.flush");
    if (err == 0) err = fdatasync(fd) == 0 ? 0 : errno;
    if (err == 0) NoteFlush();
  }
  if (err != 0) {
    // What was begun is not in the journal, and nothing torn stays behind
    // (unless the cut itself fails: the line then stands, unflushed).
    if (FaultPoint("journal.cut") == 0) {
      NoteResize(fd, end);
      (void)!ftruncate(fd, end);
    }
    // A descriptor the file server fenced off: the lock is gone, and the
    // lease with it.
    if ((err == EBADFD || err == EBADF) && lease_.keeping())
      (void)lease_.Keep(fd, LeaseKeeper::When::kTransaction);
    return Fail(err, path_);
  }
  return 0;
}

int NodeJournal::Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& images,
                       uint64_t undoes, uint64_t* id) {
  uint64_t next = last_id_ + 1;
  if (int rc = Append(BeginLine(next, undoes, legs, images), true)) return rc;
  last_id_ = next;
  *id = next;
  return 0;
}

void NodeJournal::Wrote(const std::string& path) {
  if (std::find(written_.begin(), written_.end(), path) == written_.end()) written_.push_back(path);
}

int NodeJournal::FlushWrittenRecords() {
  for (const std::string& path : written_) {
    UniqueFd fd;
    if (int rc = OpenRecordFile(path, RecordOpen::kUpdate, &fd)) return rc;
    if (fdatasync(fd.get()) != 0) return Fail(errno, path);
    NoteFlush();
  }
  return 0;
}

std::unique_ptr<NodeJournal> NodeJournal::Adopt(std::string path, UniqueFd fd, int node,
                                                uint64_t instance, uint64_t last_id) {
  std::unique_ptr<NodeJournal> journal(
      new NodeJournal(std::move(path), std::move(fd), node, instance));
  journal->last_id_ = last_id;
  return journal;
}

int ReadWholeJournal(int fd, const std::string& path, std::string* data) {
  data->clear();
  if (int err = FaultPoint("journal.read")) return DosErrorFromErrno(err, IoOp::kRead, path);
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, IoOp::kRead, path);
    if (n == 0) return 0;
    data->append(buffer, static_cast<std::size_t>(n));
    at += n;
    if (data->size() > kJournalReadCap) {
      data->clear();
      NoteSystemFailure({.dos = kDosDiskReadError,
                         .op = IoOp::kRead,
                         .file = path,
                         .why = "it is longer than any journal a visit makes"});
      return kDosDiskReadError;
    }
  }
}

int NodeJournal::ReadBack(std::string* data) const {
  data->clear();
  if (!fd_.ok()) return kDosAccessDenied;
  return ReadWholeJournal(fd_.get(), path_, data);
}

int NodeJournal::Done(uint64_t id) {
  // Not flushed: a power cut that loses it loses the records' writes and
  // marks with it, and recovery finds nothing of the transaction to undo.
  return Append(DoneLine(id), false);
}

int NodeJournal::Prepare(const std::vector<std::string>& temps) {
  return Append(PreparedLine(temps), true);
}

int NodeJournal::HandedOver() { return Append(HandedOverLine(), false); }

int NodeJournal::NotHandedOver() { return Append(NotHandedOverLine(), true); }

// Neither is flushed: R is made durable by the flush of the first step
// after it, and a lost L only repeats lines in the log.
int NodeJournal::RecoveryBegins() { return Append(RecoveryBeginsLine(), false); }

int NodeJournal::Logged() { return Append(LoggedLine(last_id_), false); }

int NodeJournal::KeepLease(bool waiting) {
  if (!fd_.ok()) return 0;
  return lease_.Keep(fd_.get(),
                     waiting ? LeaseKeeper::When::kWaiting : LeaseKeeper::When::kTransaction);
}

int NodeJournal::Remove() {
  if (!fd_.ok()) return 0;
  if (lease_.lost()) return kDosDiskWriteError;  // left for a recovery
  if (int err = FaultPoint("journal.remove")) return Fail(err, path_);
  if (unlink(path_.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, IoOp::kOpen);
  fd_.Reset();
  return 0;
}

}  // namespace kavro
