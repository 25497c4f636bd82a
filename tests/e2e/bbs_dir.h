// A throw-away BBS directory for one end-to-end test: the door information
// file, KAVRO.CFG and whatever display or record files the test puts there.
#pragma once

#include <string>
#include <vector>

namespace kavro_e2e {

// The 33 lines of a door information file as a host BBS writes them, for a
// caller whose allowance started now.
std::vector<std::string> SampleDoorLines();

class BbsDir {
 public:
  BbsDir();
  ~BbsDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // A character device here that reads zeros for ever (the kernel's 1:5),
  // so that no test points the door at the machine's own /dev. Only root
  // may make one: false otherwise, and the test skips those cases.
  bool MakeZeroDevice(const std::string& name) const;
  // Writes the door file with the line ends given (CR LF by default).
  void WriteDoorFile(const std::vector<std::string>& lines, const std::string& name = "SFDOORS.DAT",
                     const std::string& line_end = "\r\n") const;
  std::vector<std::string> ReadLines(const std::string& name) const;  // split on CR LF

 private:
  std::string path_;
};

// Seconds since local midnight now, as the door will read them.
int SecondsOfDayNow();

}  // namespace kavro_e2e
