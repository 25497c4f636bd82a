// The output gather buffer and its two stages.
#include "term/line/out_buffer.h"

#include <algorithm>
#include <utility>

#include "term/line/charset.h"
#include "term/line/telnet.h"

namespace kavro {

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
  if (pending_.empty() && bytes.size() >= capacity_) {
    // A long text with nothing gathered before it leaves as it is, without
    // a copy into the buffer; only a CR at its end is kept back.
    const bool cr = bytes.back() == '\r';
    if (cr) bytes.remove_suffix(1);
    Write(bytes);
    if (cr) pending_.assign(1, '\r');
    return;
  }
  pending_.append(bytes);
  if (pending_.size() < capacity_) return;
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
  // Each stage reads the previous one's output (the first the door's own
  // bytes) and writes into the other buffer, so that one stage needs one.
  std::string_view block = bytes;
  for (size_t i = 0; i < stages_.size(); ++i) {
    std::string& into = i % 2 == 0 ? wire_ : scratch_;
    into.clear();
    stages_[i]->Apply(block, into);
    block = into;
  }
  ++writes_;
  bytes_written_ += block.size();
  return sink_(block);
}

}  // namespace kavro
