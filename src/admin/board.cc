// KAVRO.CFG for the sysop's tool. The door's reader composes the visit and
// lives above every layer the tool may use, so the few keys needed here are
// read again by the same rules, through the same text-file driver.
#include "admin/board.h"

#include <string_view>

#include "storage/text_file.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kConfigFile[] = "KAVRO.CFG";

// A 16-bit number as the door reads one: the low 16 bits of a whole number.
bool Parse16(std::string_view text, int16_t* out) {
  std::optional<int32_t> number = ParseWhole(StripComment(text));
  if (!number) return false;
  *out = static_cast<int16_t>(static_cast<uint16_t>(*number));
  return true;
}

struct Read {
  std::string fpath;
  std::string usage;
  uint8_t mdays = 30;
  int32_t jkpot = 50;
  bool uslog = true;
  uint32_t pwops = 2;
  uint32_t pwmem = 19;
};

// A count as the door reads one: a whole number, 0 or more; anything else
// leaves the default.
void ParseCount(std::string_view text, uint32_t* out) {
  std::optional<int32_t> number = ParseWhole(StripComment(text));
  if (number && *number >= 0) *out = static_cast<uint32_t>(*number);
}

void ApplyLine(std::string line, Read& read) {
  CleanConfigLine(line);
  if (line.size() < 7 || line[5] != '=') return;
  const std::string_view key = std::string_view(line).substr(0, 5);
  const std::string value = line.substr(6);
  int16_t number = 0;
  if (key == "FPATH") {
    read.fpath = value;
  } else if (key == "USAGE") {
    if (value.size() > 3) read.usage = value;
  } else if (key == "MDAYS") {
    if (Parse16(value, &number)) read.mdays = static_cast<uint8_t>(number);
  } else if (key == "JKPOT") {
    if (Parse16(value, &number)) read.jkpot = number;
  } else if (key == "USLOG") {
    read.uslog = value[0] != '0';
  } else if (key == "PWOPS") {
    ParseCount(value, &read.pwops);
  } else if (key == "PWMEM") {
    ParseCount(value, &read.pwmem);
  }
}

}  // namespace

std::string Board::FpathDirectory() const { return fpath.empty() ? "." : fpath; }

std::string Board::DoorDirectory() const { return door_dir.empty() ? "." : door_dir; }

std::string FromDoorDirectory(const Board& board, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return board.door_dir + path;
}

Board LoadBoard(const std::string& door_dir, const std::string& usage) {
  Board board;
  board.door_dir = door_dir;
  AddBackslash(board.door_dir);
  Read read;
  SharedTextFile file;
  // The sysop's own file, only read: it may be a link to where it is kept,
  // as the door allows.
  file.AssignShared(board.DoorFile(kConfigFile), FinalLink::kFollowed);
  if (file.OpenRead() == 0) {
    std::string line;
    while (file.ReadLine(line)) ApplyLine(line, read);
    // A file past any configuration's size counts as none, as for the door.
    board.config_found = !file.too_big() && file.read_error() == 0;
    (void)file.Close();  // a reader's close reports nothing
    if (!board.config_found) read = Read{};
  }
  AddBackslash(read.fpath);
  board.fpath = FromDoorDirectory(board, read.fpath);
  if (board.fpath.empty()) board.fpath = board.door_dir;
  board.usage = usage.empty() ? FromDoorDirectory(board, read.usage) : usage;
  board.usage_given = !usage.empty();
  board.MDAYS = read.mdays;
  board.JKPOT = read.jkpot;
  board.USLOG = read.uslog;
  board.PWOPS = read.pwops;
  board.PWMEM = read.pwmem;
  return board;
}

}  // namespace kavro
