// Display-file lines and codes in one pass over each block read.
#include "term/screen/display_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kCtrlZ = 26;

// The bytes that end a run of text copied as it is: line ends, Ctrl-Z and
// the substitution codes.
constexpr std::array<bool, 256> StopBytes() {
  std::array<bool, 256> stop{};
  for (uint8_t b : {uint8_t{'\n'}, uint8_t{'\r'}, kCtrlZ, uint8_t{4}, uint8_t{6}, uint8_t{17},
                    uint8_t{18}, uint8_t{20}, uint8_t{22}, uint8_t{25}}) {
    stop[b] = true;
  }
  return stop;
}
constexpr std::array<bool, 256> kStop = StopBytes();
// Every stop byte is below ESC, and most text has no byte that low but
// ESC itself: eight bytes at a time are passed over while none is.
constexpr uint8_t kBelowAllText = 27;
static_assert([] {
  for (int b = kBelowAllText; b < 256; ++b) {
    if (kStop[static_cast<size_t>(b)]) return false;
  }
  return true;
}());

// The first stop byte at or after p, or end.
const char* NextStop(const char* p, const char* const end) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  for (;;) {
    // True when some byte of the word is below kBelowAllText.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (((word - kOnes * kBelowAllText) & ~word & kHighs) != 0) break;
      p += 8;
    }
    const char* const stop = std::min(end, p + 8);
    for (; p < stop; ++p) {
      if (kStop[static_cast<uint8_t>(*p)]) return p;
    }
    if (p == end) return end;
  }
}

}  // namespace

DisplayText::DisplayText(const CallerInfo& caller) : caller_(caller) {}

void DisplayText::Keep(char ch, std::string& out) {
  in_line_ = true;
  if (kept_ >= kMaxText) return;
  out += ch;
  ++kept_;
}

// The seven codes of a display file and what each shows of the caller.
struct DisplayCode {
  uint8_t byte;
  Detail detail;
  std::string (*value)(const CallerInfo& c);
};

constexpr DisplayCode kDisplayCodes[] = {
    {4, Detail::kName, [](const CallerInfo& c) { return c.GreetingName; }},
    {6, Detail::kFrom, [](const CallerInfo& c) { return c.FromText; }},
    {17, Detail::kTimeLimit, [](const CallerInfo& c) { return IntToText(c.TimeLimitMinutes); }},
    {18, Detail::kLine31, [](const CallerInfo& c) { return c.Line31Text; }},
    {20, Detail::kLine3, [](const CallerInfo& c) { return c.Line3Text; }},
    {22, Detail::kName, [](const CallerInfo& c) { return c.UserName; }},
    {25, Detail::kSecurityLevel, [](const CallerInfo& c) { return IntToText(c.SecurityLevel); }},
};

// A code counts as one character of the line's 255, whatever it becomes:
// its value, or nothing where the host did not give it.
void DisplayText::Code(uint8_t code, std::string& out) {
  in_line_ = true;
  if (kept_ >= kMaxText) return;
  ++kept_;
  for (const DisplayCode& known : kDisplayCodes) {
    if (known.byte != code) continue;
    if (Gives(caller_, known.detail)) out += known.value(caller_);
    return;
  }
}

void DisplayText::EndLine(std::string& out) {
  if (line_ends_ != nullptr) line_ends_->push_back(out.size());
  out += "\n\r";
  kept_ = 0;
  in_line_ = false;
  ++lines_;
}

bool DisplayText::Feed(std::string_view data, std::string& out, std::vector<size_t>* line_ends) {
  if (ended_) return false;
  line_ends_ = line_ends;
  const char* p = data.data();
  const char* const end = p + data.size();
  if (pending_cr_ && p < end) {
    pending_cr_ = false;
    if (*p == '\n') {
      EndLine(out);
      ++p;
    } else {
      Keep('\r', out);
    }
  }
  while (p < end) {
    const char* run = p;
    p = NextStop(p, end);
    if (p > run) {
      in_line_ = true;
      const size_t take = std::min(static_cast<size_t>(p - run), kMaxText - kept_);
      out.append(run, take);
      kept_ += take;
    }
    if (p == end) break;
    const auto byte = static_cast<uint8_t>(*p++);
    if (byte == '\n') {
      EndLine(out);
    } else if (byte == '\r') {
      in_line_ = true;
      if (p == end) {
        pending_cr_ = true;
      } else if (*p == '\n') {
        EndLine(out);
        ++p;
      } else {
        Keep('\r', out);
      }
    } else if (byte == kCtrlZ) {
      // Nothing after a Ctrl-Z is data, however much of the file follows.
      if (in_line_) EndLine(out);
      ended_ = true;
      return false;
    } else {
      Code(byte, out);
    }
  }
  return true;
}

void DisplayText::Finish(std::string& out, std::vector<size_t>* line_ends) {
  if (ended_) return;
  line_ends_ = line_ends;
  if (pending_cr_) {
    pending_cr_ = false;
    Keep('\r', out);
  }
  if (in_line_) EndLine(out);
  ended_ = true;
}

std::string CodesShowingNothing(const CallerInfo& caller) {
  std::string codes;
  for (const DisplayCode& code : kDisplayCodes) {
    if (Gives(caller, code.detail)) continue;
    codes += (codes.empty() ? "" : ", ") + IntToText(code.byte);
  }
  return codes;
}

}  // namespace kavro
