// A scratch directory for tests that work on real files, removed with
// everything in it when the test ends; also reads and writes whole files.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kavro {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavro-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The directory as a prefix, the way FPATH is configured.
  std::string prefix() const { return path_ + "/"; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  // A character device that reads zeros for ever (the kernel's 1:5), made
  // here so that no test points the door at the machine's own /dev. Only
  // root may make one: false otherwise, and the test skips those cases.
  bool MakeZeroDevice(const std::string& name) const { return MakeDevice(name, 5); }
  // The same for the device that swallows every write (the kernel's 1:3).
  bool MakeNullDevice(const std::string& name) const { return MakeDevice(name, 3); }
  void Remove(const std::string& name) const { std::filesystem::remove(File(name)); }
  // A text file's lines without their CR LF or LF ends.
  std::vector<std::string> ReadLines(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }


 private:
  bool MakeDevice(const std::string& name, unsigned minor_number) const {
    return mknod(File(name).c_str(), S_IFCHR | 0666, makedev(1, minor_number)) == 0;
  }

  std::string path_;
};

}  // namespace kavro
