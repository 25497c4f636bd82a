// Set slots of the marks files and an older door's pin files.
#include "storage/side_slots.h"

#include "storage/legacy_pins.h"
#include "storage/record_mark.h"

namespace kavro {

std::string SideFilePath(SideFile side, RecordFile file, const std::string& record_path) {
  return side == SideFile::kMarks ? MarkPath(file, record_path) : PinPath(file, record_path);
}

std::vector<SetSlot> SetSlotsIn(SideFile side, const std::string& bytes) {
  const std::size_t size = side == SideFile::kMarks ? kMarkSize : kPinSize;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<SetSlot> set;
  // A tail shorter than one slot is left out, since a whole slot must still fit; empty input gives
  // an empty list.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    const uint8_t* slot = data + at;
    bool clear = true;
    for (std::size_t i = 0; i < size && clear; ++i) clear = slot[i] == 0;
    if (clear) continue;
    SetSlot s;
    // Comes from the offset, not from the count of slots found, so skipped clear slots still
    // count: at = 3 * size gives record 3 even when it is the first one set.
    s.record = static_cast<int64_t>(at / size);
    if (side == SideFile::kMarks) {
      Mark mark;
      // A slot that fails to decode is still listed, its instance and node copied regardless, so
      // callers must check whole first.
      s.whole = DecodeMark(slot, &mark);
      s.instance = mark.instance;
      s.node = mark.node;
    } else {
      Pin pin;
      s.whole = DecodePin(slot, &pin);
      s.instance = pin.instance;
      s.node = pin.node;
    }
    set.push_back(s);
  }
  return set;
}

}  // namespace kavro
