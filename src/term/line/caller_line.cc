// The caller's line: gathering, stages and the input pipeline around a raw
// line, and the character set as the evidence comes in.
#include "term/line/caller_line.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "util/wipe.h"

namespace kavro {
namespace {

std::string CharsetName(Charset charset) {
  return charset == Charset::kUtf8 ? "UTF-8" : "code page 437";
}

}  // namespace

CallerLine::CallerLine(std::unique_ptr<Line> raw, TelnetUse telnet, NowMs now_ms, size_t capacity)
    : raw_(std::move(raw)),
      now_ms_(std::move(now_ms)),
      input_(telnet),
      out_([this](std::string_view bytes) { return raw_->Send(bytes); }, capacity) {
  if (const TelnetCodec* codec = input_.telnet()) {
    telnet_stage_.emplace(*codec);
    telnet_was_active_ = codec->active();
  }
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
// the next wait notices a lost caller anyway. While the probe's answer is
// awaited, everything up to the first byte of 80h or above is gathered,
// and that byte waits for the answer.
bool CallerLine::Send(std::string_view bytes) {
  if (closed_) return false;
  while (probe_ == Probe::kWaiting) {
    const auto high = std::find_if(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    if (high == bytes.end()) break;
    const size_t plain = static_cast<size_t>(high - bytes.begin());
    out_.Append(bytes.substr(0, plain));
    bytes.remove_prefix(plain);
    AwaitCharset();
  }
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

std::optional<int64_t> GapBeforeLastKey(const Line* line) {
  if (auto* caller = dynamic_cast<const CallerLine*>(line)) return caller->GapBeforeLastKeyMs();
  return std::nullopt;
}

void CallerLine::SendReplies() {
  const std::string replies = input_.TakeReplies();
  if (replies.empty()) return;
  // Telnet's answers are commands, never data for the stages.
  out_.Flush();
  raw_->Send(replies);
}

// Each read is decoded as it is read, and no more is read than the keys'
// queue can take: what the door cannot hold yet stays with the kernel.
void CallerLine::Pump() {
  const int64_t now = now_ms_();
  while (input_.held() < kReadBelow) {
    const size_t want = std::min(input_.Room(), sizeof chunk_);
    if (want == 0) break;
    const size_t got = raw_->ReceiveSome(chunk_, want);
    if (got == 0) break;
    input_.Feed(std::string_view(reinterpret_cast<const char*>(chunk_), got), now);
    Wipe(chunk_, got);
    SendReplies();
    if (got < want) break;
  }
  if (input_.Due() && *input_.Due() <= now) input_.Tick(now);
  SendReplies();
  Review();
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
  gap_ms_.reset();
  if (last_arrival_ms_ && measure_gaps_) gap_ms_ = key.arrived_ms - *last_arrival_ms_;
  last_arrival_ms_ = key.arrived_ms;
  return true;
}

void CallerLine::Close() {
  if (closed_) return;
  out_.Flush();
  closed_ = true;
  raw_->Close();
}

void CallerLine::StartCharsetProbe(Block block) {
  block_ = std::move(block);
  probe_ = Probe::kWaiting;
  report_used_ = false;
  environ_used_ = false;
  // The question and the wiping of its glyphs go out together: the
  // terminal reports where the cursor was when it read the question, and
  // the greeting that follows starts on a clean line.
  out_.Append(input_.StartProbe(now_ms_()));
  out_.Append(CharsetProbe::Cleanup());
  out_.Flush();
}

void CallerLine::AwaitCharset() {
  out_.Flush();
  while (probe_ == Probe::kWaiting && raw_->Carrier()) {
    Pump();
    if (probe_ != Probe::kWaiting) break;
    const int64_t now = now_ms_();
    const int64_t due = input_.Due().value_or(now);
    const int ms = static_cast<int>(std::clamp<int64_t>(due - now, 0, CharsetProbe::kAnswerMs));
    if (block_) block_(ms);
  }
  // A caller gone before answering gets nothing more anyway.
  if (probe_ == Probe::kWaiting) {
    probe_ = Probe::kDecided;
    UseCharset(Charset::kCp437);
  }
}

void CallerLine::Decide(const std::string& charset_why, Charset charset) {
  probe_ = Probe::kDecided;
  UseCharset(charset);
  NoteLine(CharsetName(charset) + " (" + charset_why + ")");
}

void CallerLine::NoteLine(const std::string& charset_why) {
  std::string text = telnet_why_.empty() ? charset_why : telnet_why_ + "; " + charset_why;
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  Note("CL: " + text + ".");
}

// The terminal's report decides when it comes in time; without one, the
// client's environment naming UTF-8 does, and else code page 437, the BBS
// convention. Evidence that comes later changes the character set for
// what the door sends from then on, the report over the environment.
void CallerLine::Review() {
  if (const TelnetCodec* codec = input_.telnet(); codec && !telnet_was_active_ && codec->active()) {
    telnet_was_active_ = true;
    Note("CL: Telnet active from here on (the client negotiated).");
  }
  if (probe_ == Probe::kNone) return;
  const std::optional<Charset> report = input_.ProbeReport();
  const std::string environ = input_.Utf8Environ();
  if (probe_ == Probe::kWaiting) {
    if (report) {
      report_used_ = true;
      Decide("the terminal's cursor report", *report);
    } else if (input_.ProbeResult()) {
      if (!environ.empty()) {
        environ_used_ = true;
        Decide("no cursor report in half a second; the client's environment has " + environ,
               Charset::kUtf8);
      } else {
        Decide("no cursor report in half a second", Charset::kCp437);
      }
    }
    return;
  }
  if (report && !report_used_) {
    report_used_ = true;
    if (*report != charset()) {
      UseCharset(*report);
      std::string name = CharsetName(*report);
      if (name[0] == 'c') name[0] = 'C';
      Note("CL: " + name + " from the next screen on (the terminal's cursor report came late).");
    }
  } else if (!report_used_ && !environ_used_ && !environ.empty()) {
    environ_used_ = true;
    if (charset() != Charset::kUtf8) {
      UseCharset(Charset::kUtf8);
      Note("CL: UTF-8 from the next screen on (the client's environment has " + environ + ").");
    }
  }
}

void CallerLine::UseCharset(Charset charset) {
  input_.SetCharset(charset);
  SetStages();
}

void CallerLine::SetNotes(Notes notes) {
  notes_ = std::move(notes);
  if (!notes_) return;
  for (const std::string& note : pending_notes_) notes_(note);
  pending_notes_.clear();
}

void CallerLine::Note(const std::string& text) {
  if (notes_) {
    notes_(text);
  } else {
    pending_notes_.push_back(text);
  }
}

}  // namespace kavro
