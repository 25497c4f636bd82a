// A record of a file the BBS keeps and the door only reads (Synchronet's
// user file), read whole under a shared lock on its bytes, as the BBS's
// own readers and writers lock it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro {

class Clock;

// The `length` bytes at `offset` of the regular file at path (never
// through a symbolic link), fewer only at the end of the file. 0, or the
// DOS code of the open (*opened false), the lock (33 past the bound) or
// the read.
[[nodiscard]] int ReadSharedRecord(const std::string& path, int64_t offset, std::size_t length,
                                   Clock& clock, std::string* record, bool* opened);

}  // namespace kavro
