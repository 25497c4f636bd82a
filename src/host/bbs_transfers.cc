// The rule of transfers with the BBS for each known host and drop file, as
// the hosts' own read-back code does it (the sysop's guide names the files).
#include "host/bbs_transfers.h"

#include <algorithm>
#include <limits>

#include "host/handback.h"
#include "util/text.h"

namespace kavro {
namespace {

// Synchronet keeps a minute bank beside the call's time and adds it to the
// time left; DOOR.SYS shows it capped at 32767.
constexpr int32_t kBankShownMost = 32767;

// Only the reason is set. The byte unit stays 1 and the floor stays on, so TransfersFor has to
// adjust both afterwards where the drop file calls for it.
BbsTransfers AllOff(std::string reason) {
  BbsTransfers t;
  t.reason = std::move(reason);
  return t;
}

// The minute bank exactly, where the host's user file gave it.
std::optional<int64_t> ExactBank(const DropFile& drop) {
  if (!drop.host_user) return std::nullopt;
  return static_cast<int64_t>(std::min<uint64_t>(drop.host_user->minute_bank, INT32_MAX));
}

std::string UserFileSays(const DropFile& drop) {
  return drop.host_user_note.empty() ? std::string("the user file was not read") : drop.host_user_note;
}

// Synchronet: its own reading of DOOR.SYS lines 30 and 42; MODUSER.DAT for
// SFDOORS.DAT, DOOR32.SYS and CHAIN.TXT; nothing of DORINFOn.DEF. Its user
// file gives what the drop file leaves out.
BbsTransfers Synchronet(const DropFile& drop) {
  BbsTransfers t;
  const std::optional<int64_t> exact_bank = ExactBank(drop);
  switch (drop.format) {
    case DropFormat::kDoorSys: {
      t.byte_unit = 1024;
      t.bytes_base = drop.start.BytesUsed;
      // It takes line 30 x 1024 less the bytes downloaded today, which line
      // 30 gives only in whole kilobytes: exact only with the exact count.
      const bool bytes = drop.host_user && drop.host_user->bytes_today <= static_cast<uint64_t>(INT32_MAX);
      t.byte_deposit = bytes;
      // Line 42 is read back only for the 52-line type; the 31-line one
      // leaves it empty.
      std::optional<int64_t> bank;
      if (drop.minute_bank) bank = exact_bank ? *exact_bank : int64_t{*drop.minute_bank};
      const bool time = bank && (exact_bank || *bank < kBankShownMost);
      t.time_deposit = t.time_withdrawal = time;
      if (time) t.minute_limit = *bank;
      t.reason = "Synchronet reads DOOR.SYS back: line 30 (it takes line 30 x 1024 less the bytes "
                 "downloaded today from the credits) and line 42 (it sets the minute bank); no bytes "
                 "go out, since a lower line 30 gives nothing back";
      t.reason += bytes ? "; bytes go in so that the bytes downloaded today stay whole kilobytes (" +
                              UserFileSays(drop) + ")"
                        : "; the bytes downloaded today are not known to the byte (" + UserFileSays(drop) +
                              "), so no bytes go from the BBS into the bank";
      if (!drop.minute_bank) {
        t.reason += "; line 42 is empty (the 31-line type, whose line 42 it does not read), so no time moves";
      } else if (!time) {
        t.reason += "; line 42 shows the cap 32767 and the user file was not read, so no time moves";
      } else if (exact_bank) {
        t.reason += "; the minute bank is the user file's";
      }
      return t;
    }
    case DropFormat::kDorInfo:
      return AllOff("Synchronet reads only the level and flags of EXITINFO.BBS back for a DORINFO door");
    case DropFormat::kSfDoors:
    case DropFormat::kDoor32Sys:
    case DropFormat::kChainTxt:
      break;
  }
  t.time_withdrawal = true;
  t.byte_withdrawal = true;
  t.byte_deposit = drop.bytes_known;
  t.time_deposit = exact_bank.has_value();
  if (exact_bank) t.minute_limit = *exact_bank;
  t.reason = "Synchronet reads MODUSER.DAT back (when the door is set to modify user data): "
             "line 1 credits, line 9 the minute bank, which stops at 0; ";
  if (exact_bank) {
    t.reason += "the minute bank and the credits are the user file's (" + UserFileSays(drop) + ")";
  } else {
    t.reason += std::string(DropFormatName(drop.format)) + " does not give the minute bank (" +
                UserFileSays(drop) + "), so no minutes go from the BBS into the bank" +
                (drop.bytes_known ? "" : ", nor does it give the credits, so no bytes do either");
  }
  return t;
}

bool ReadsBytesUsedBack(const DropFile& drop) {
  return drop.format == DropFormat::kSfDoors && drop.host != Host::kSynchronet;
}

// See BbsTransfers::bytes_used_floor.
int64_t BytesUsedFloor(const DropFile& drop) {
  if (ReadsBytesUsedBack(drop)) return 1;
  constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
  if (ReadsModUserDat(drop)) return std::max(kLeast, int64_t{drop.start.BytesUsed} - kMost);
  return kLeast;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new direction is left out. The final
// return is reached only by a value outside the enumeration, which is refused.
bool BbsTransfers::Allows(BbsDirection direction) const {
  switch (direction) {
    case BbsDirection::kTimeDeposit:
      return time_deposit;
    case BbsDirection::kTimeWithdrawal:
      return time_withdrawal;
    case BbsDirection::kByteDeposit:
      return byte_deposit;
    case BbsDirection::kByteWithdrawal:
      return byte_withdrawal;
  }
  return false;
}

BbsTransfers EveryTransfer() {
  BbsTransfers t;
  t.time_deposit = t.time_withdrawal = t.byte_deposit = t.byte_withdrawal = true;
  t.reason = "no drop file has been read";
  return t;
}

BbsTransfers TransfersFor(const DropFile& drop, TransferChoice xfers) {
  if (xfers == TransferChoice::kOff) {
    BbsTransfers off = AllOff("XFERS=OFF");
    off.bytes_used_floor = BytesUsedFloor(drop);
    return off;
  }
  BbsTransfers t;
  switch (drop.host) {
    case Host::kSynchronet:
      t = Synchronet(drop);
      break;
    case Host::kEnigma:
      t = AllOff("ENiGMA reads nothing back and deletes the drop file");
      break;
    case Host::kWwiv:
      t = AllOff("WWIV reads nothing back");
      break;
    case Host::kMaximus:
      t = AllOff("Maximus reads nothing back and deletes the drop files");
      break;
    case Host::kMystic:
      t = AllOff("Mystic is not known to read anything back");
      break;
    case Host::kTalisman:
      t = AllOff("Talisman is not known to read anything back");
      break;
    case Host::kUnknown:
      t = AllOff("the host is not known");
      break;
  }
  if (drop.format == DropFormat::kDoorSys) {
    t.byte_unit = 1024;
    t.bytes_base = drop.start.BytesUsed;
  }
  t.bytes_used_floor = BytesUsedFloor(drop);
  if (xfers == TransferChoice::kOn) {
    // Synchronet cannot be handed bytes through DOOR.SYS at all, and takes
    // them exactly only where the bytes downloaded today are known.
    const bool synchronet_door_sys = drop.host == Host::kSynchronet && drop.format == DropFormat::kDoorSys;
    t.time_deposit = t.time_withdrawal = true;
    t.byte_deposit = !synchronet_door_sys || t.byte_deposit;
    t.byte_withdrawal = !synchronet_door_sys;
    t.reason = "XFERS=ON (" + t.reason + ")";
  }
  return t;
}

std::optional<std::string> BbsRefusal(const BbsTransfers& transfers, BbsDirection direction,
                                      int64_t amount, const BbsChange& so_far) {
  const bool time = direction == BbsDirection::kTimeDeposit || direction == BbsDirection::kTimeWithdrawal;
  if (!transfers.Allows(direction)) {
    switch (direction) {
      case BbsDirection::kTimeDeposit:
        return "Sorry, this BBS cannot hand your minutes to the bank.";
      case BbsDirection::kTimeWithdrawal:
        return "Sorry, this BBS cannot take minutes from the bank.";
      case BbsDirection::kByteDeposit:
        return "Sorry, this BBS cannot hand your bytes to the bank.";
      case BbsDirection::kByteWithdrawal:
        return "Sorry, this BBS cannot take bytes from the bank.";
    }
  }
  if (amount <= 0) return std::nullopt;
  if (!time && InWholeUnits(transfers, direction, amount, so_far) != amount) {
    // The amounts that leave the count whole: this many more than a
    // multiple of the unit (none more where the count is whole already).
    const int64_t extra = InWholeUnits(transfers, direction, transfers.byte_unit - 1, so_far);
    return "This BBS counts bytes in whole kilobytes: please use " +
           (extra == 0 ? std::string("a multiple of ")
                       : NumberWithCommas(extra) + " more than a multiple of ") +
           NumberWithCommas(transfers.byte_unit) + ".";
  }
  if (direction == BbsDirection::kTimeDeposit && transfers.minute_limit &&
      amount - so_far.minutes > *transfers.minute_limit) {
    int64_t room = std::max<int64_t>(*transfers.minute_limit + so_far.minutes, 0);
    return "This BBS can take only " + NumberWithCommas(room) + " minute(s) from your time bank.";
  }
  return std::nullopt;
}

int64_t InWholeUnits(const BbsTransfers& transfers, BbsDirection direction, int64_t amount,
                     const BbsChange& so_far) {
  const int64_t unit = transfers.byte_unit;
  if (unit <= 1 || amount <= 0) return std::max<int64_t>(amount, 0);
  const int64_t used = transfers.bytes_base - so_far.bytes;
  const int64_t after = direction == BbsDirection::kByteWithdrawal ? amount - used : amount + used;
  const int64_t whole = amount - ((after % unit) + unit) % unit;
  return std::max<int64_t>(whole, 0);
}

BbsChange BbsChangeOf(const CallerInfo& start, const CallerInfo& now) {
  // Widened before subtracting, since the difference of two 32-bit figures may not fit in 32 bits.
  int64_t seconds = int64_t{now.ExtraSeconds} - start.ExtraSeconds;
  // Integer division cuts toward zero, so a loss is rounded up in size and then negated: 90
  // seconds gained give 1 minute, 90 lost give (90 + 59) / 60 = 2, that is -2.
  int64_t minutes = seconds >= 0 ? seconds / 60 : -((-seconds + 59) / 60);
  // The operands are swapped because fewer bytes used means more left for the caller: 5000 down to
  // 4000 is +1000.
  return BbsChange{minutes, int64_t{start.BytesUsed} - now.BytesUsed};
}

}  // namespace kavro
