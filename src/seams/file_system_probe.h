// What `kavro --check` asks the system about the file systems it uses: a
// path's statfs type, the mount table, the command lines of running
// programs, and the output of a command run with a bound on its time. The
// check's rules run on the answers, so that tests give them from fixtures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

struct CommandResult {
  bool ran = false;      // false: no such program, or it could not be started
  bool timed_out = false;
  int exit_code = -1;    // when it ran to its end
  std::string output = {};  // standard output and error together, cut at 64 KiB
};

class FileSystemProbe {
 public:
  virtual ~FileSystemProbe() = default;
  // The path made absolute with every link resolved; nullopt when it
  // cannot be (it does not exist).
  virtual std::optional<std::string> RealPath(const std::string& path) = 0;
  // statfs's f_type of the file system the path lies on.
  virtual std::optional<uint64_t> FileSystemType(const std::string& path) = 0;
  // /proc/self/mountinfo; empty when it cannot be read.
  virtual std::string MountInfo() = 0;
  // The arguments of every running process whose program is named so (the
  // base name of its first argument), as far as they can be read.
  virtual std::vector<std::vector<std::string>> CommandLines(const std::string& program) = 0;
  // Runs the first of the programs that exists (absolute paths: never a
  // search of PATH) with the arguments, with its output caught, killed
  // once timeout_ms have passed.
  virtual CommandResult Run(const std::vector<std::string>& programs,
                            const std::vector<std::string>& arguments, int timeout_ms) = 0;
};

// The running system's answers.
class SystemFileSystemProbe : public FileSystemProbe {
 public:
  std::optional<std::string> RealPath(const std::string& path) override;
  std::optional<uint64_t> FileSystemType(const std::string& path) override;
  std::string MountInfo() override;
  std::vector<std::vector<std::string>> CommandLines(const std::string& program) override;
  CommandResult Run(const std::vector<std::string>& programs,
                    const std::vector<std::string>& arguments, int timeout_ms) override;
};

}  // namespace kavro
