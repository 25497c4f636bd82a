// The rule of transfers with the BBS for each known host and drop file, as
// the hosts' own read-back code does it (the sysop's guide names the files).
#include "host/bbs_transfers.h"

#include <algorithm>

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

// Synchronet: MODUSER.DAT for SFDOORS.DAT, DOOR32.SYS and CHAIN.TXT; its
// own reading of DOOR.SYS lines 30 and 42; nothing of DORINFOn.DEF.
BbsTransfers Synchronet(const DropFile& drop) {
  BbsTransfers t;
  // DOOR.SYS and DORINFO return from inside the switch; the three formats answered through
  // MODUSER.DAT break out and share the rule below it.
  switch (drop.format) {
    case DropFormat::kDoorSys: {
      t.byte_unit = 1024;
      t.byte_deposit = true;
      // A figure of exactly 32767 may stand for any larger bank, so it counts as unknown, like a
      // missing one. A bank of 120 opens time both ways with a limit of 120; 32767 opens neither
      // and sets no limit.
      bool bank = drop.minute_bank && *drop.minute_bank < kBankShownMost;
      t.time_deposit = t.time_withdrawal = bank;
      if (bank) t.minute_limit = *drop.minute_bank;
      t.reason = std::string("Synchronet reads DOOR.SYS back: line 30 (kilobytes taken from the "
                             "credits) and line 42 (the minute bank); bytes go in whole kilobytes "
                             "and only from the BBS, since a negative line 30 empties the credits") +
                 (bank ? "" : "; line 42 holds no minute bank below 32767, so no time moves");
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
  t.reason = "Synchronet reads MODUSER.DAT back (when the door is set to modify user data): "
             "line 1 credits, line 9 the minute bank; " +
             std::string(DropFormatName(drop.format)) +
             " does not give the minute bank, so no minutes go from the BBS into the bank" +
             (drop.bytes_known ? "" : ", nor does it give the credits, so no bytes do either");
  return t;
}

bool ReadsBytesUsedBack(const DropFile& drop) {
  return drop.format == DropFormat::kSfDoors && drop.host != Host::kSynchronet;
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

// The order matters: the host's rule comes first, then what the drop file's format dictates, and
// XFERS=ON last, so that it can open directions while keeping the unit and limit already found.
BbsTransfers TransfersFor(const DropFile& drop, TransferChoice xfers) {
  if (xfers == TransferChoice::kOff) {
    BbsTransfers off = AllOff("XFERS=OFF");
    // The floor concerns how the file's count is read back and not whether transfers are on, so it
    // is worked out even on this early return.
    off.bytes_used_floor = ReadsBytesUsedBack(drop);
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
  // Applies to any host, so XFERS=ON with an unknown host's DOOR.SYS still moves whole kilobytes.
  if (drop.format == DropFormat::kDoorSys) t.byte_unit = 1024;
  t.bytes_used_floor = ReadsBytesUsedBack(drop);
  if (xfers == TransferChoice::kOn) {
    // Time opens even where the bank is missing or capped, and then without a minute limit; a
    // known limit such as 120 stays in force.
    t.time_deposit = t.time_withdrawal = t.byte_deposit = true;
    // Synchronet cannot be handed bytes through DOOR.SYS at all.
    t.byte_withdrawal = !(drop.host == Host::kSynchronet && drop.format == DropFormat::kDoorSys);
    t.reason = "XFERS=ON (" + t.reason + ")";
  }
  return t;
}

// The direction is checked first, so a closed one is refused whatever the amount. Only an amount
// above zero goes on to the kilobyte and minute limits.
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
  if (!time && transfers.byte_unit > 1 && amount % transfers.byte_unit != 0) {
    return "This BBS counts bytes in whole kilobytes: please use a multiple of " +
           NumberWithCommas(transfers.byte_unit) + ".";
  }
  // so_far.minutes is negative after deposits. With a bank of 30 and 10 minutes deposited, 21 + 10
  // = 31 is refused and the room shown is 20; after withdrawing 10, a deposit of 40 counts as 30
  // and passes.
  if (direction == BbsDirection::kTimeDeposit && transfers.minute_limit &&
      amount - so_far.minutes > *transfers.minute_limit) {
    // The lower bound keeps the message from offering a negative number of minutes.
    int64_t room = std::max<int64_t>(*transfers.minute_limit + so_far.minutes, 0);
    return "This BBS can take only " + NumberWithCommas(room) + " minute(s) from your time bank.";
  }
  return std::nullopt;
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
