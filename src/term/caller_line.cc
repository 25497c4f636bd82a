// The caller's line: gathering, stages and the input pipeline around a raw
// line.
#include "term/caller_line.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "util/wipe.h"

namespace kavro {

CallerLine::CallerLine(std::unique_ptr<Line> raw, TelnetUse telnet, NowMs now_ms, size_t capacity)
    : raw_(std::move(raw)),
      now_ms_(std::move(now_ms)),
      input_(telnet),
      out_([this](std::string_view bytes) { return raw_->Send(bytes); }, capacity) {
  received_.reserve(kFeedReserve);
  if (const TelnetCodec* codec = input_.telnet()) telnet_stage_.emplace(*codec);
  SetStages();
  const std::string offers = input_.Open();
  if (!offers.empty()) raw_->Send(offers);
}

CallerLine::~CallerLine() { Close(); }

// Clear-screen homing first, then the character set, telnet's escaping
// last: it must see the bytes as they go on the wire.
void CallerLine::SetStages() {
  out_.ClearStages();
  out_.AddStage(&clear_home_);
  if (input_.charset() == Charset::kUtf8) out_.AddStage(&utf8_);
  if (telnet_stage_) out_.AddStage(&*telnet_stage_);
}

// Gathering asks nothing of the line: a carrier test here would be a
// modem-status call per fragment on a serial line, and the carrier test of
// the next wait notices a lost caller anyway.
bool CallerLine::Send(std::string_view bytes) {
  if (closed_) return false;
  out_.Append(bytes);
  return true;
}

bool CallerLine::Flush() { return out_.Flush() && raw_->Carrier(); }

std::function<void()> CallerLine::FlushIfAlive() {
  return [weak = std::weak_ptr<CallerLine*>(self_)] {
    if (std::shared_ptr<CallerLine*> line = weak.lock()) (*line)->Flush();
  };
}

int CallerLine::WaitLimitMs(int timeout_ms) const {
  const std::optional<int64_t> due = Due();
  if (!due) return timeout_ms;
  const int64_t left = std::max<int64_t>(*due - now_ms_(), 0);
  if (timeout_ms < 0) return static_cast<int>(std::min<int64_t>(left, INT32_MAX));
  return static_cast<int>(std::min<int64_t>(left, timeout_ms));
}

int CapWaitForLine(Line* line, int timeout_ms) {
  if (auto* caller = dynamic_cast<CallerLine*>(line)) return caller->WaitLimitMs(timeout_ms);
  return timeout_ms;
}

void CallerLine::Pump() {
  std::string& raw = received_;
  uint8_t byte = 0;
  while (raw_->Receive(byte)) raw += static_cast<char>(byte);
  const int64_t now = now_ms_();
  if (!raw.empty()) input_.Feed(raw, now);
  Wipe(raw);
  if (input_.Due() && *input_.Due() <= now) input_.Tick(now);
  const std::string replies = input_.TakeReplies();
  if (!replies.empty()) {
    // Telnet's answers are commands, never data for the stages.
    out_.Flush();
    raw_->Send(replies);
  }
}

bool CallerLine::HasInput() {
  out_.Flush();
  Pump();
  return input_.Ready();
}

bool CallerLine::Receive(uint8_t& byte) {
  Pump();
  CallerKey key;
  if (!input_.Take(key)) return false;
  byte = key.is_sequence ? kSequenceKey : key.byte;
  return true;
}

void CallerLine::Close() {
  if (closed_) return;
  out_.Flush();
  closed_ = true;
  raw_->Close();
}

Charset CallerLine::ProbeCharset(const Block& block) {
  out_.Append(input_.StartProbe(now_ms_()));
  out_.Flush();
  while (!input_.ProbeResult() && raw_->Carrier()) {
    Pump();
    if (input_.ProbeResult()) break;
    const int64_t now = now_ms_();
    const int64_t due = input_.Due().value_or(now);
    block(static_cast<int>(std::clamp<int64_t>(due - now, 0, CharsetProbe::kAnswerMs)));
  }
  const Charset charset = input_.ProbeResult().value_or(Charset::kCp437);
  out_.Append(CharsetProbe::Cleanup());
  UseCharset(charset);
  return charset;
}

void CallerLine::UseCharset(Charset charset) {
  input_.SetCharset(charset);
  SetStages();
}

}  // namespace kavro
