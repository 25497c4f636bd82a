// libFuzzer target for the whole caller-input pipeline: any bytes, any
// split, any arrival times, any telnet use and character set, with the
// probe running. No more keys than bytes may come out, no key's sequence
// beyond its bound, and time moving on must leave nothing held. Built only
// with clang (-fsanitize=fuzzer).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "term/line/caller_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the set-up, the second the size of the pieces.
  const auto use = static_cast<kavro::TelnetUse>(data[0] % 3);
  const bool utf8 = (data[0] & 4) != 0;
  const bool probe = (data[0] & 8) != 0;
  const size_t piece = 1 + data[1] % 32;
  kavro::CallerInput input(use);
  input.Open();
  if (utf8) input.SetCharset(kavro::Charset::kUtf8);
  int64_t now = 0;
  if (probe) input.StartProbe(now);
  size_t keys = 0;
  kavro::CallerKey key;
  for (size_t at = 2; at < size; at += piece) {
    const size_t n = at + piece <= size ? piece : size - at;
    now += data[at] % 200;  // up to 0.2 s between pieces
    if (input.Due() && *input.Due() <= now) input.Tick(now);
    input.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n), now);
    input.TakeReplies();
    while (input.Take(key)) {
      ++keys;
      if (key.sequence.size() > kavro::CallerKeys::kMaxSequence) abort();
    }
  }
  // Bytes the probe hands back may start a held ESC of their own: each
  // Tick may leave one more, never more than two.
  now += kavro::CharsetProbe::kLateMs;
  for (int i = 0; i < 2 && input.Due(); ++i) input.Tick(std::max(now, *input.Due()));
  while (input.Take(key)) ++keys;
  if (keys > size) abort();
  if (input.held() != 0) abort();
  if (input.Due()) abort();
  return 0;
}
