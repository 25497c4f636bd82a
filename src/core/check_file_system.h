// The check's look at the file systems under the door directory, FPATH and
// the usage log: which each is, whether other machines can share it, and on
// a cluster or network file system every setting the door needs there that
// the mount or its volume lacks. One machine sees only its own side: it
// cannot tell whether other machines mount the same directory, nor whether
// a directory on its own disk is exported to them.
#pragma once

#include <string>
#include <vector>

#include "seams/file_system_probe.h"

namespace kavro {

struct FileSystemFinding {
  enum class Kind { kLine, kNote, kWarning, kProblem } kind = Kind::kLine;
  std::string text;
};

struct FileSystemPlaces {
  std::string door_directory = ".";  // where KAVRO.CFG is read and KAVRO.LCK made
  std::string fpath;                 // the data directory, "." for the door directory
  std::string usage_directory;       // empty when USLOG is off
};

// How long `gluster volume get` may take before it is killed.
constexpr int kGlusterCommandMs = 10000;

std::vector<FileSystemFinding> CheckFileSystems(FileSystemProbe& probe,
                                                const FileSystemPlaces& places);

}  // namespace kavro
