// The drop files of today's BBS hosts: SFDOORS.DAT, DOOR.SYS, DOOR32.SYS,
// DORINFOn.DEF and CHAIN.TXT, told apart by the file's name in any letter
// case. Each fills CallerInfo, with documented values where a format says
// nothing, and keeps what rewriting the file in its own format needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/caller_info.h"
#include "host/door_file.h"
#include "host/host_settings.h"
#include "host/sbbs_user.h"
#include "util/safe_open.h"

namespace kavro {

// Reading stops here: a longer file is a format error.
constexpr std::size_t kMaxDropFile = kOutsideFileCap;

enum class DropFormat : uint8_t { kSfDoors, kDoorSys, kDoor32Sys, kDorInfo, kChainTxt };

// By the last component of the path, in any letter case: DOOR.SYS,
// DOOR32.SYS, DORINFOn.DEF (n one or more characters), CHAIN.TXT; every other
// name (SFDOORS.DAT, SFMAIN.DAT, ...) is read as SFDOORS.DAT.
[[nodiscard]] DropFormat DropFormatOf(std::string_view path);
[[nodiscard]] std::string_view DropFormatName(DropFormat format);

// How the drop file hands over the caller's line.
struct DropLine {
  enum class Kind : uint8_t {
    kPort,        // the COM port named by the file, as PORT1-PORT4 configure it
    kStdio,       // the door's standard input and output
    kDescriptor,  // an inherited, connected descriptor
  };
  Kind kind = Kind::kPort;
  int fd = -1;
};

// What a drop file said beyond CallerInfo, and what rewriting it needs.
struct DropFile {
  DropFormat format = DropFormat::kSfDoors;
  std::string path;
  Host host = Host::kUnknown;
  std::string host_reason;  // how the host is known, for --check

  // Every line as read, without its line end (SFDOORS.DAT: the texts its
  // reader took, a number line's number as written), for the rewrite.
  std::vector<std::string> lines;
  std::string line_end = "\r\n";  // the file's own, kept on rewriting

  // The caller's time and bytes as the file handed them.
  int32_t minutes_left = 0;
  std::optional<int32_t> minute_bank;  // DOOR.SYS line 42, where it holds digits
  // DOOR.SYS line 30: kilobytes downloaded today, as read.
  int64_t kilobytes_today = 0;
  // Whether the file says how many bytes the host can take off the caller
  // (ByteAllowance - BytesUsed is then no more than that).
  bool bytes_known = false;
  // The caller's number in the host's user file, from 1, where the file
  // gives it as a number.
  std::optional<int64_t> user_number;

  // DOOR32.SYS.
  int comm_type = -1;
  int handle = -1;
  std::string bbs_id;

  std::string real_name;  // empty where the file gives none
  std::string alias;
  // On ENiGMA, whose DOOR.SYS an earlier version of the door keyed by the
  // real name, the name that version would have used, for --check: the
  // sysop sees whether the board's accounts stay where they were.
  std::optional<std::string> earlier_name;
  CallerInfo start;  // the caller as read

  // What the host's own user file said of the caller, where the door read
  // it (Synchronet): the figures the drop file leaves out, exactly.
  std::optional<SbbsUser> host_user;
  std::string host_user_note;  // where they came from, or why there are none
};

// Reads the drop file at path in the format its name gives. now_seconds
// is the time of day (seconds after midnight) an allowance given as
// "minutes left" starts from. On failure returns the start-up message:
// "Unable to load BBS file ..." or "Problem with format of line [n] ...".
[[nodiscard]] std::optional<DoorFileError> ReadDropFile(const std::string& path,
                                                        const HostSettings& settings,
                                                        int32_t now_seconds, CallerInfo& info,
                                                        DropFile& drop);

// The file as rewritten at the end of the visit: the lines the visit changed
// (the caller's time and bytes) made from now, every other line as read.
// minute_change is the change of the caller's minutes on the BBS (the
// minute bank of DOOR.SYS), seconds_left the caller's time left now.
[[nodiscard]] std::string RewriteDropFile(const DropFile& drop, const CallerInfo& now,
                                          int64_t minute_change, int64_t seconds_left);

// DOOR.SYS line 30 for bytes counted against the caller: whole kilobytes,
// rounded up so that the host never takes less than the bank was given.
[[nodiscard]] int64_t KilobytesTaken(int64_t bytes);

// The field a number line of DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or
// CHAIN.TXT holds, for the sysop's message about a line that is no number;
// nothing for a line the door keeps whatever it holds (and for SFDOORS.DAT,
// whose reader is its own).
std::optional<std::string_view> NeededField(DropFormat format, int line);

// The line the file hands over. A DOOR32.SYS handle of 3 or more that is
// open (is_open) is that descriptor; any other handle, -1 included, means
// standard I/O, whatever the comm type says. Other formats name a port.
[[nodiscard]] DropLine DropLineOf(const DropFile& drop, bool (*is_open)(int fd));
// The device text the port table takes for the line: "STDIO" or "FD:n";
// nothing for a port, which keeps what PORTn says.
[[nodiscard]] std::optional<std::string> LineDevice(const DropLine& line);

}  // namespace kavro
