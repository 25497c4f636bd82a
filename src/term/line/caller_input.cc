// The caller's input pipeline.
#include "term/line/caller_input.h"

#include <algorithm>

#include "util/wipe.h"

namespace kavro {
namespace {

constexpr uint8_t kDelete = 127;
constexpr uint8_t kBackspace = 8;

}  // namespace

CallerInput::CallerInput(TelnetUse telnet)
    : telnet_use_(telnet), telnet_(telnet == TelnetUse::kActive) {
  data_.reserve(kFeedReserve);
  plain_.reserve(kFeedReserve);
}

std::string CallerInput::Open() {
  if (telnet_use_ == TelnetUse::kNone) return {};
  return telnet_.Open();
}

void CallerInput::Feed(std::string_view bytes, int64_t now_ms) {
  if (telnet_use_ == TelnetUse::kNone) {
    AfterTelnet(bytes, now_ms);
    return;
  }
  data_.clear();
  telnet_.Feed(bytes, data_, replies_);
  AfterTelnet(data_, now_ms);
  Wipe(data_);
}

void CallerInput::AfterTelnet(std::string_view data, int64_t now_ms) {
  plain_.clear();
  // The probe may hold back bytes that could begin its report, so plain_ can come out shorter than
  // data; what it releases later arrives through a following Feed or Tick.
  for (char c : data) probe_.Feed(static_cast<uint8_t>(c), now_ms, plain_);
  AfterProbe(plain_, now_ms);
  Wipe(plain_);
}

void CallerInput::AfterProbe(std::string_view data, int64_t now_ms) {
  for (char c : data) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (charset_ == Charset::kUtf8) {
      // A character of several bytes gives its key only at the last one: C3h A9h gives nothing,
      // then 82h.
      if (std::optional<uint8_t> typed = utf8_.Feed(byte)) Key(*typed, now_ms);
    } else {
      Key(byte, now_ms);
    }
  }
}

void CallerInput::Key(uint8_t byte, int64_t now_ms) {
  keys_.Feed(byte == kDelete ? kBackspace : byte, now_ms);
}

void CallerInput::Tick(int64_t now_ms) {
  std::string released;
  probe_.Tick(now_ms, released);
  // A released ESC enters keys_ stamped now_ms, so the Tick below leaves it held: released at 200,
  // it becomes a key at 350 at the earliest.
  AfterProbe(released, now_ms);
  keys_.Tick(now_ms);
}

std::optional<int64_t> CallerInput::Due() const {
  const std::optional<int64_t> probe = probe_.Due();
  const std::optional<int64_t> keys = keys_.Due();
  // The earlier deadline wins: with 500 and 250 the wait ends at 250, and Due is asked again.
  if (probe && keys) return std::min(*probe, *keys);
  return probe ? probe : keys;
}

std::string CallerInput::TakeReplies() {
  std::string out;
  out.swap(replies_);
  return out;
}

std::string CallerInput::StartProbe(int64_t now_ms) { return probe_.Start(now_ms); }

std::optional<Charset> CallerInput::ProbeResult() const {
  if (!probe_.Decided()) return std::nullopt;
  return probe_.result();
}

std::string CallerInput::Utf8Environ() const {
  return telnet_use_ == TelnetUse::kNone ? std::string() : telnet_.utf8_environ();
}

void CallerInput::SetCharset(Charset charset) {
  // Setting the same set again must not drop a half-read character.
  if (charset == charset_) return;
  charset_ = charset;
  // A fresh decoder keeps bytes from before a switch from joining later ones.
  utf8_ = Utf8Input();
}

}  // namespace kavro
