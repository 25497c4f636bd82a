// The board kavro-admin works on: the door directory, and what KAVRO.CFG
// there says of where the bank's files are, read by the door's own rules
// (a KEY=value line with the key in columns 1-5 and "=" in column 6, a
// ";" remark, the last of a key given twice, a file too big for any
// configuration counting as none, a name found whatever its letter case).
// Only the keys the tool needs are read; the rest is the door's.
#pragma once

#include <cstdint>
#include <string>

namespace kavro {

struct Board {
  // The door directory as a prefix: "" for the current directory, else
  // the directory with a "/" after it.
  std::string door_dir;
  // FPATH as the door uses it (a prefix, "/" at its end when not empty),
  // a relative one taken from the door directory as the door takes it.
  std::string fpath;
  // The usage log; empty when neither KAVRO.CFG nor the command line names
  // one (the door's default lies in the BBS's directory, which only a drop
  // file tells).
  std::string usage;
  bool usage_given = false;  // --usage named it
  bool config_found = false;
  // The settings the tool's figures depend on, as KAVRO.CFG sets them for
  // every caller (a level line may give a caller other MDAYS).
  uint8_t MDAYS = 30;
  int32_t JKPOT = 50;
  bool USLOG = true;
  // The cost of a group password's digest, as the door makes them.
  uint32_t PWOPS = 2;
  uint32_t PWMEM = 19;

  // A file of the bank: fpath + name.
  std::string File(const std::string& name) const { return fpath + name; }
  std::string DoorFile(const std::string& name) const { return door_dir + name; }
  // The directory FPATH names, for listing it ("." for the current one).
  std::string FpathDirectory() const;
  std::string DoorDirectory() const;
};

// door_dir: the directory given with -d, empty for the current one.
// usage: the usage log given with --usage, empty to take KAVRO.CFG's.
Board LoadBoard(const std::string& door_dir, const std::string& usage);

// What a relative path means from the door directory.
std::string FromDoorDirectory(const Board& board, const std::string& path);

}  // namespace kavro
