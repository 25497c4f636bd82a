// Which transfers with the BBS a visit may make: a transfer from the BBS
// into the bank only where the host will take the amount off the caller,
// a transfer out only where the host will hand it on. Known to read back:
// on; known not to, or unknown: off; the sysop's XFERS overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/drop_formats.h"
#include "host/host_settings.h"

namespace kavro {

// Seen from the BBS: a deposit moves from the BBS into the bank.
enum class BbsDirection : uint8_t { kTimeDeposit, kTimeWithdrawal, kByteDeposit, kByteWithdrawal };

// The signed change of the caller's figures on the BBS over the visit:
// positive gives the caller more time or bytes on the BBS.
struct BbsChange {
  int64_t minutes = 0;
  int64_t bytes = 0;
};

struct BbsTransfers {
  bool time_deposit = false;
  bool time_withdrawal = false;
  bool byte_deposit = false;
  bool byte_withdrawal = false;
  // The host counts bytes in units of this (kilobytes): a transfer leaves
  // the count of bytes used, which starts at bytes_base, at a whole number
  // of units.
  int32_t byte_unit = 1;
  int64_t bytes_base = 0;
  // The lowest a withdrawal may take the count of bytes used to. Where the
  // host reads SFDOORS.DAT's count back, it never falls below 1; where it
  // reads the change from MODUSER.DAT, whose line 1 it takes as a signed
  // 32-bit number, the change stays within that; elsewhere the count may
  // fall as far as its 32 bits go.
  int64_t bytes_used_floor = 1;
  // Most minutes the host can take off the caller over the visit.
  std::optional<int64_t> minute_limit;
  // Why, in a sentence for --check.
  std::string reason;

  [[nodiscard]] bool Any() const {
    return time_deposit || time_withdrawal || byte_deposit || byte_withdrawal;
  }
  [[nodiscard]] bool Allows(BbsDirection direction) const;
};

[[nodiscard]] BbsTransfers TransfersFor(const DropFile& drop, TransferChoice xfers);
// Every transfer open, bytes by the byte: what a terminal holds before a
// drop file has said anything.
[[nodiscard]] BbsTransfers EveryTransfer();

// The line the caller sees when a transfer cannot be made; nothing when
// it can. amount 0 asks only whether the direction is on at all (before
// the amount is asked); so_far is the change the visit has made already.
[[nodiscard]] std::optional<std::string> BbsRefusal(const BbsTransfers& transfers,
                                                    BbsDirection direction, int64_t amount,
                                                    const BbsChange& so_far);

// The change between the figures as read and as they stand: minutes from
// ExtraSeconds (rounded down, so the caller never gains a part minute),
// bytes from BytesUsed.
[[nodiscard]] BbsChange BbsChangeOf(const CallerInfo& start, const CallerInfo& now);

// The largest part of amount that leaves the count of bytes used at a whole
// number of the host's units after the visit's change so far (0 when none).
[[nodiscard]] int64_t InWholeUnits(const BbsTransfers& transfers, BbsDirection direction,
                                   int64_t amount, const BbsChange& so_far);

}  // namespace kavro
