// Temporary BBS directories for the end-to-end tests.
#include "bbs_dir.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavro_e2e {

int SecondsOfDayNow() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::vector<std::string> SampleDoorLines() {
  // The second of the day, at index 14, is worked out on each call, so two calls may return
  // different lists.
  return {"41",           "JOHN DOE",  "SECRET",        "John",   "14400", "1",
          "0",            "0",         "/bbs/",         "TRUE",   "20",    "3",
          "5",            "60",        std::to_string(SecondsOfDayNow()), "0", "FALSE",
          "FALSE",        "TRUE",      "19200",         "FALSE",  "0",     "0",
          "2",            "0",         "0",             "1000000", "2500", "0",
          "0",            "Regular",   "Springfield",   "0"};
}

BbsDir::BbsDir() {
  // mkdtemp writes the unique name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/kavro-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

BbsDir::~BbsDir() {
  // With an error code remove_all reports a failed removal there instead of throwing, which a
  // destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void BbsDir::Write(const std::string& name, const std::string& bytes) const {
  // Binary mode keeps CR LF and record bytes exactly as given, and any earlier content is dropped.
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string BbsDir::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string, so a test sees a missing file as size
  // 0.
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool BbsDir::Exists(const std::string& name) const { return access(File(name).c_str(), F_OK) == 0; }

bool BbsDir::MakeZeroDevice(const std::string& name) const {
  return mknod(File(name).c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

void BbsDir::WriteDoorFile(const std::vector<std::string>& lines, const std::string& name,
                           const std::string& line_end) const {
  std::string text;
  // The last line gets its line end too.
  for (const auto& line : lines) text += line + line_end;
  Write(name, text);
}

std::vector<std::string> BbsDir::ReadLines(const std::string& name) const {
  std::string text = Read(name);
  std::vector<std::string> lines;
  size_t start = 0;
  // A line end at the very end adds no empty line, while an empty line in the middle is kept: "a",
  // CR LF, CR LF, "b" gives three entries. A last line without CR LF is still returned.
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace kavro_e2e
