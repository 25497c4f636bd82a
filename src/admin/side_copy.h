// The copies kavro-admin keeps of what it removes: KVRGONE.USR beside
// KAVRO.USR and KVRGONE.GRP beside KAVRO.GRP, each the removed records in
// the layout of its record file, appended in the order removed, so that a
// sysop can read one back (or copy it into its file by hand).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "admin/board.h"
#include "storage/record_layout.h"

namespace kavro {

std::string GoneFile(const Board& board, RecordFile file);

// Appends the record's bytes and flushes them: true, or false with *why.
// Never through a symbolic link.
bool KeepCopy(const std::string& path, const uint8_t* bytes, std::size_t size, std::string* why);

}  // namespace kavro
