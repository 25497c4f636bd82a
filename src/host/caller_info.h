// The caller as the host BBS describes them: the door information file in
// memory, one field per line of the file, in file order.
#pragma once

#include <cstdint>
#include <string>

namespace kavro {

// 16-bit fields are unsigned as the BBS writes them; 32-bit fields are signed.
// Flag texts count as true only when they read exactly "TRUE" and are always
// written back as they were read.
struct CallerInfo {
  uint16_t RecordNumber = 0;       // 1
  std::string UserName;            // 2
  std::string Line3Text;           // 3
  std::string GreetingName;        // 4
  int32_t CallerBps = 0;           // 5: 0 = the caller sits at the local console
  uint16_t ComPort = 0;            // 6
  uint16_t Line7Value = 0;         // 7
  int32_t Line8Value = 0;          // 8
  std::string HostDirectory;       // 9
  std::string AnsiText;            // 10
  uint16_t SecurityLevel = 0;      // 11
  uint16_t Uploads = 0;            // 12
  uint16_t Downloads = 0;          // 13
  uint16_t TimeLimitMinutes = 0;   // 14
  int32_t LogonSeconds = 0;        // 15
  int32_t ExtraSeconds = 0;        // 16
  std::string SysopNextText;       // 17
  std::string Line18Text;          // 18
  std::string CallerRateText;      // 19
  int32_t LockedBps = 0;           // 20
  std::string ErrorCorrectText;    // 21
  uint16_t Line22Value = 0;        // 22
  uint16_t Line23Value = 0;        // 23
  uint16_t NodeNumber = 0;         // 24
  uint16_t Line25Value = 0;        // 25
  uint16_t Line26Value = 0;        // 26
  int32_t ByteAllowance = 0;       // 27
  int32_t BytesUsed = 0;           // 28
  uint16_t Line29Value = 0;        // 29
  uint16_t Line30Value = 0;        // 30
  std::string Line31Text;          // 31
  std::string FromText;            // 32
  uint16_t Line33Value = 0;        // 33
  std::string RipText = "NONE";    // 34, optional: "NONE" marks its absence
};

inline bool IsTrue(const std::string& flag_text) { return flag_text == "TRUE"; }

}  // namespace kavro
