// The usage log, block by block. The door never opens it through a
// symbolic link, and neither does its reader here.
#include "admin/usage_log.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr std::size_t kBlock = 1u << 20;
constexpr char kCtrlZ = 0x1A;

class Walker {
 public:
  explicit Walker(const std::function<void(const UsageLine&)>& each) : each_(each) {}

  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    UsageLine u;
    u.number = ++number_;
    u.line = SplitLogLine(line);
    if (u.line.kind != LineKind::kOther) u.event = ParseEvent(u.line.text);
    if (u.line.kind == LineKind::kStamped) {
      time_ = u.line.stamp;
      if (u.event.kind == EventKind::kEntered) caller_.assign(u.event.name);
    }
    u.time = time_;
    u.caller = caller_;
    each_(u);
    if (u.line.kind == LineKind::kStamped && u.event.kind == EventKind::kExited) caller_.clear();
  }

 private:
  const std::function<void(const UsageLine&)>& each_;
  uint64_t number_ = 0;
  LogTime time_ = 0;
  std::string caller_;
};

}  // namespace

BankFile WalkUsageLog(const std::string& path, const std::function<void(const UsageLine&)>& each) {
  BankFile file;
  UniqueFd fd = OpenBankFile(path, file);
  if (!fd.ok()) return file;
  Walker walker(each);
  std::vector<char> block(kBlock);
  std::string carried;  // a line cut by the block's end
  for (;;) {
    const ssize_t n = read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = errno;
      return file;
    }
    if (n == 0) break;
    std::string_view data(block.data(), static_cast<std::size_t>(n));
    // A Ctrl-Z ends the text, as for every DOS text file the door reads.
    const std::size_t z = data.find(kCtrlZ);
    const bool ended = z != std::string_view::npos;
    if (ended) data = data.substr(0, z);
    std::size_t start = 0;
    for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos; start = lf + 1) {
      std::string_view line = data.substr(start, lf - start);
      if (!carried.empty()) {
        carried.append(line);
        walker.Line(carried);
        carried.clear();
      } else {
        walker.Line(line);
      }
    }
    carried.append(data.substr(start));
    if (ended) break;
  }
  if (!carried.empty()) walker.Line(carried);
  return file;
}

}  // namespace kavro
