// The caller's output, gathered: the door's texts, colour changes and
// display-file blocks are appended here and leave in one write when the
// door next waits for the caller, before it sleeps, or when the buffer is
// full, so that a whole screen is one packet on a socket instead of one
// per fragment. On the way out the gathered bytes pass through stages in
// order (code page 437 to UTF-8, then telnet escaping), each applied to
// the whole gathered block at the flush, so that a stage sees as much of
// the data at once as there is. Pure: the write goes to a sink handed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class TelnetCodec;

// One transformation of the door's bytes into the bytes on the wire.
class OutputStage {
 public:
  virtual ~OutputStage() = default;
  // Appends the transformed form of `bytes` to `out`.
  virtual void Apply(std::string_view bytes, std::string& out) = 0;
};

// Code page 437 bytes 80h-FFh as their glyphs' UTF-8 forms, for a UTF-8
// terminal; everything below 80h (controls, escape sequences) unchanged.
class Utf8Stage : public OutputStage {
 public:
  void Apply(std::string_view bytes, std::string& out) override;
};

// Telnet's escaping of the door's bytes (0xFF doubled, a bare CR as CR NUL
// while the door's side is not binary), as the codec's state is at the
// flush; nothing changes while the codec is passive.
class TelnetStage : public OutputStage {
 public:
  explicit TelnetStage(const TelnetCodec& codec) : codec_(codec) {}
  void Apply(std::string_view bytes, std::string& out) override;

 private:
  const TelnetCodec& codec_;
};

class OutBuffer {
 public:
  // Writes one block of wire bytes; false once the line is gone.
  using Sink = std::function<bool(std::string_view)>;

  // Enough for a full 80 x 25 screen of colour changes and text.
  static constexpr size_t kDefaultCapacity = 16 * 1024;

  explicit OutBuffer(Sink sink, size_t capacity = kDefaultCapacity);

  // Adds a stage after those already there. What was gathered before is
  // flushed first, so it leaves as it would have without the new stage
  // (the character-set probe's own bytes go out untranslated). The stage
  // must outlive the buffer or the next ClearStages.
  void AddStage(OutputStage* stage);
  void ClearStages();

  // Gathers the door's bytes. Once the buffer is full, everything gathered
  // is written, the text that filled it whole however long it is (a display
  // file's block leaves in one write, not cut into buffer-sized pieces),
  // except a CR at its very end, which waits for the next byte so that a
  // CR LF pair is never split between two writes.
  void Append(std::string_view bytes);
  // Writes everything gathered, through the stages, in one write; nothing
  // when nothing is gathered. False when the sink refused the block, which
  // is dropped either way (the carrier test notices the lost line).
  bool Flush();

  size_t pending() const { return pending_.size(); }
  // How many writes went to the sink, and how many wire bytes.
  uint64_t writes() const { return writes_; }
  uint64_t bytes_written() const { return bytes_written_; }

 private:
  bool Write(std::string_view bytes);

  Sink sink_;
  size_t capacity_;
  std::vector<OutputStage*> stages_;
  std::string pending_;
  std::string wire_;     // the flushed block after the stages
  std::string scratch_;  // one stage's output
  uint64_t writes_ = 0;
  uint64_t bytes_written_ = 0;
};

}  // namespace kavro
