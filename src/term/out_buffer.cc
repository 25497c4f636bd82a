// The output gather buffer and its two stages.
#include "term/out_buffer.h"

#include <algorithm>
#include <utility>

#include "term/charset.h"
#include "term/telnet.h"

namespace kavro {

// Gathers output until it reaches the capacity or is flushed, then passes the block through the
// stages in the order they were added and hands the result to the sink in one call. A change of
// stages flushes first, so bytes already gathered leave through the stages in force until then.
void Utf8Stage::Apply(std::string_view bytes, std::string& out) { Cp437ForUtf8Terminal(bytes, out); }

void TelnetStage::Apply(std::string_view bytes, std::string& out) { codec_.Escape(bytes, out); }

OutBuffer::OutBuffer(Sink sink, size_t capacity)
    : sink_(std::move(sink)), capacity_(std::max<size_t>(capacity, 2)) {
  pending_.reserve(capacity_);
}

void OutBuffer::AddStage(OutputStage* stage) {
  Flush();
  stages_.push_back(stage);
}

void OutBuffer::ClearStages() {
  Flush();
  stages_.clear();
}

void OutBuffer::Append(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() < capacity_) return;
  // A CR at the end waits for the next append, so a stage sees it together with the byte after it;
  // Flush sends it regardless.
  if (pending_.back() == '\r') {
    pending_.pop_back();
    Write(pending_);
    pending_.assign(1, '\r');
  } else {
    Write(pending_);
    pending_.clear();
  }
}

bool OutBuffer::Flush() {
  if (pending_.empty()) return true;
  const bool ok = Write(pending_);
  pending_.clear();
  return ok;
}

bool OutBuffer::Write(std::string_view bytes) {
  if (bytes.empty()) return true;
  std::string_view block = bytes;
  if (!stages_.empty()) {
    wire_.assign(bytes);
    for (OutputStage* stage : stages_) {
      scratch_.clear();
      stage->Apply(wire_, scratch_);
      std::swap(wire_, scratch_);
    }
    block = wire_;
  }
  ++writes_;
  bytes_written_ += block.size();
  return sink_(block);
}

}  // namespace kavro
