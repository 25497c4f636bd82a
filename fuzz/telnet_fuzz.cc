// libFuzzer target for the telnet codec: any bytes from a client, in any
// split, must leave the codec's bounds intact and never give more data
// than came in. Built only with clang (-fsanitize=fuzzer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "term/line/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the codec's start and how the input is split.
  const bool active = (data[0] & 1) != 0;
  const size_t piece = 1 + (data[0] >> 1);
  kavro::TelnetCodec codec(active);
  std::string out = codec.Open();
  std::string got;
  std::string reply;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = at + piece <= size ? piece : size - at;
    codec.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n), got, reply);
    if (codec.held() > kavro::TelnetCodec::kMaxSubnegotiation) abort();
  }
  if (got.size() > size) abort();
  if (codec.terminal_type().size() > kavro::TelnetCodec::kMaxTerminalType) abort();
  codec.Escape(got, out);
  return 0;
}
