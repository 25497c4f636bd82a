// The slots left set beside a record file that say a record write was
// under way: this door's owner marks (KVRMARK.*) and an older door's pins
// (KVRPIN.*), read from a file's bytes for the sysop's tool, which only
// looks. A finished visit leaves neither set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/record_layout.h"

namespace kavro {

enum class SideFile { kMarks, kOlderPins };

struct SetSlot {
  int64_t record = 0;  // the slot's number: the record's
  bool whole = false;  // false: damaged bytes, which name nobody
  uint64_t instance = 0;
  uint32_t node = 0;
};

// The side file of that kind beside the record file at record_path.
[[nodiscard]] std::string SideFilePath(SideFile side, RecordFile file,
                                       const std::string& record_path);
// Every slot in the file's bytes that is not clear, in order.
[[nodiscard]] std::vector<SetSlot> SetSlotsIn(SideFile side, const std::string& bytes);

}  // namespace kavro
