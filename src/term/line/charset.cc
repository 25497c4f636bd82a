// Character-set conversion for the caller's line.
#include "term/line/charset.h"

#include "util/cp437.h"

namespace kavro {

// Runs of 7-bit bytes are copied whole: display files are mostly text.
void Cp437ForUtf8Terminal(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte < 0x80) continue;
    out.append(bytes.substr(run, i - run));
    out += Cp437ToUtf8(byte);
    run = i + 1;
  }
  out.append(bytes.substr(run));
}

std::optional<uint8_t> Utf8Input::Start(uint8_t byte) {
  need_ = 0;
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1F;
    need_ = 1;
    least_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0F;
    need_ = 2;
    least_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07;
    need_ = 3;
    least_ = 0x10000;
  }
  // A stray continuation byte, C0, C1 or F5-FF starts nothing.
  return std::nullopt;
}

std::optional<uint8_t> Utf8Input::Feed(uint8_t byte) {
  if (need_ == 0) return Start(byte);
  if ((byte & 0xC0) != 0x80) return Start(byte);  // the character was cut short
  code_ = code_ << 6 | (byte & 0x3F);
  if (--need_ > 0) return std::nullopt;
  const bool valid = code_ >= least_ && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
  if (!valid) return std::nullopt;
  const int cp437 = UnicodeToCp437(code_);
  if (cp437 < 0x80) return std::nullopt;  // not in the code page (ASCII never comes this way)
  return static_cast<uint8_t>(cp437);
}

}  // namespace kavro
