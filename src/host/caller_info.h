// The caller as the host BBS describes them, in typed fields: what the door
// uses of whichever drop file the host wrote. The texts of the file (flag
// words, numbers as written, lines only kept) stay with the drop file's
// codec, which writes them back.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kavro {

// What a display file's codes can show of the caller. A host that has no
// line for one of them, or writes a value it made up, has not given it, and
// the code shows nothing rather than a figure the caller would take for the
// truth.
enum class Detail : uint8_t {
  kName,           // codes 4 and 22: the name greeted by and the account's
  kFrom,           // code 6: where the caller is from
  kTimeLimit,      // code 17: the allowance in minutes
  kLine31,         // code 18
  kLine3,          // code 20
  kSecurityLevel,  // code 25
};
constexpr std::size_t kDetailCount = 6;
using Details = std::bitset<kDetailCount>;
constexpr Details kEveryDetail{(1u << kDetailCount) - 1};

// 16-bit fields are unsigned; 32-bit fields are signed.
struct CallerInfo {
  uint16_t RecordNumber = 0;      // in the BBS's user file, from 0; "#" + 1 on the status window
  std::string UserName;           // keys the personal account
  std::string Line3Text;          // SFDOORS.DAT line 3: only display-file code 20 shows it
  std::string GreetingName;       // "Welcome ..." and "Thank you ..."
  int32_t CallerBps = 0;          // 0: the caller sits at the local console
  uint16_t ComPort = 0;
  std::string HostDirectory;      // the BBS's directory: EPATH and the usage log by default
  bool Ansi = false;              // ANSI colour; plain ASCII otherwise
  uint16_t SecurityLevel = 0;
  uint16_t Uploads = 0;
  uint16_t Downloads = 0;
  uint16_t TimeLimitMinutes = 0;  // the allowance, from LogonSeconds
  int32_t LogonSeconds = 0;       // seconds after midnight the allowance runs from
  int32_t ExtraSeconds = 0;       // added to the allowance; changed by time transfers
  bool SysopNext = false;         // the sysop wants the node next (Alt-S)
  bool CallerRate = false;        // the port runs at CallerBps; at LockedBps otherwise
  int32_t LockedBps = 0;
  bool ErrorCorrect = false;      // "/EC" after the rate on the status window
  uint16_t NodeNumber = 0;
  int32_t ByteAllowance = 0;      // ByteAllowance - BytesUsed is what the BBS lets the caller have
  int32_t BytesUsed = 0;          // changed by byte transfers
  std::string Line31Text;         // shown between "[ " and " ]" on the status window; code 18
  std::string FromText;           // where the caller is from; code 6
  bool Rip = false;               // RIP graphics
  Details Given = kEveryDetail;   // what the host really gave, of what display files show
};

inline bool Gives(const CallerInfo& info, Detail detail) {
  return info.Given.test(static_cast<std::size_t>(detail));
}

// A drop file's flag word counts as true only when it reads exactly "TRUE".
[[nodiscard]] inline bool IsTrue(const std::string& flag_text) { return flag_text == "TRUE"; }

}  // namespace kavro
