// The power cut of the crash tests: the door's own file layer notes every
// write before it is made and every flush after it, so that a fault point
// of the power-cut kind (util/fault_point) can give back to each file what
// it held at the last flush of any file before the process stops, as a
// disk that loses its cache would. The model takes every flush for a
// barrier across all files and keeps what the directories did (names made,
// renamed, removed). Inert, at one load and a branch per call, unless a
// power cut is planned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

// Turns the keeping on or off (util/fault_point, from the plan).
void KeepUnflushedWrites(bool keep);

// Before `length` bytes are written at `offset` of fd (-1: at the
// descriptor's position; for a descriptor opened to append, the end).
void NoteWrite(int fd, int64_t offset, std::size_t length);
// Before fd's size is set to `size` (a cut, or room taken).
void NoteResize(int fd, int64_t size);
// After a flush of any file has returned: what was written before it is
// on the disk.
void NoteFlush();

// Every noted write since the last flush taken back, latest first, and
// each file's size as it was then.
void DropUnflushedWrites();

}  // namespace kavro
