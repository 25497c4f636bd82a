// Which transfers with the BBS each host and drop file allow, the lines
// that refuse the others, and the change the hand-back reports.
#include "host/bbs_transfers.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Builds the drop file in memory, so no file is read and the members not set here keep their
// defaults. An empty bank stands for a file that names no minute bank, and bytes_known is passed
// as false for the rows where the host gives no credits.
DropFile Drop(Host host, DropFormat format, std::optional<int32_t> bank = std::nullopt,
              bool bytes_known = true) {
  DropFile drop;
  drop.host = host;
  drop.format = format;
  drop.minute_bank = bank;
  drop.bytes_known = bytes_known;
  return drop;
}

// The same with the caller's record of Synchronet's user file read, the
// count of bytes used started from the bytes downloaded today.
DropFile WithUser(DropFile drop, uint64_t minute_bank, uint64_t bytes_today = 0) {
  // The drop came in by value, so adding the user record never alters the caller's copy, and a row
  // can nest Drop inside this call.
  SbbsUser user;
  user.number = 2;
  // This bank is kept apart from drop.minute_bank, so a row can make the two disagree: DOOR.SYS
  // showing 32767 while the record holds 40000.
  user.minute_bank = minute_bank;
  user.credits = 20725760;
  user.bytes_today = bytes_today;
  drop.host_user = user;
  drop.host_user_note = "user.tab, record 2";
  // The other formats keep the count they came with. The cast narrows 64 bits to 32, so
  // bytes_today has to stay within INT32_MAX; the rows here use 0 and 5000.
  if (drop.format == DropFormat::kDoorSys) drop.start.BytesUsed = static_cast<int32_t>(bytes_today);
  // Overrides what Drop was given: the DOOR32.SYS row starts with false, and its byte deposit is
  // expected to open once the record is there.
  drop.bytes_known = true;
  return drop;
}

// Each row pairs a drop file and an XFERS setting with the whole answer expected of TransfersFor.
// A new row should name every member, because a bool left out of the initializer becomes false and
// would pass for a deliberate refusal.
TEST(TransfersFor, EachHostAndFormat) {
  struct Case {
    std::string label;
    DropFile drop;
    // kAuto leaves the answer to host and format, and kOff closes all four directions. kOn opens
    // them for an unknown host, yet Synchronet's DOOR.SYS still gets no byte withdrawal.
    TransferChoice xfers;
    // The four are expected to vary independently: SFDOORS.DAT without the user file refuses a
    // time deposit but allows a time withdrawal.
    bool time_deposit, time_withdrawal, byte_deposit, byte_withdrawal;
    // Follows the format alone in these rows: 1024 for DOOR.SYS, even where bytes are refused, and
    // 1 for the others.
    int32_t byte_unit;
    // Empty does not tell whether time may move, so read it with time_deposit: the capped bank has
    // no limit because deposits are refused, while XFERS=ON on an unknown host has none although
    // they are allowed.
    std::optional<int64_t> minute_limit;
  } cases[] = {
      {.label = "Synchronet SFDOORS.DAT without the user file: no minute bank",
       .drop = Drop(Host::kSynchronet, DropFormat::kSfDoors), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "Synchronet SFDOORS.DAT: MODUSER.DAT up to the user file's minute bank",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kSfDoors), 30), .xfers = TransferChoice::kAuto,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = 30},
      {.label = "Synchronet SFDOORS.DAT of the old writer: no credits given",
       .drop = Drop(Host::kSynchronet, DropFormat::kSfDoors, std::nullopt, false), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = true, .byte_deposit = false, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "Synchronet DOOR32.SYS without the user file",
       .drop = Drop(Host::kSynchronet, DropFormat::kDoor32Sys, std::nullopt, false), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = true, .byte_deposit = false, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "Synchronet DOOR32.SYS with the user file: the bank and the credits",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kDoor32Sys, std::nullopt, false), 40000),
       .xfers = TransferChoice::kAuto,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = 40000},
      {.label = "Synchronet DOOR.SYS without the user file: time by line 42, no bytes",
       .drop = Drop(Host::kSynchronet, DropFormat::kDoorSys, 120), .xfers = TransferChoice::kAuto,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = 120},
      {.label = "Synchronet DOOR.SYS with the user file",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys, 120), 120, 5000),
       .xfers = TransferChoice::kAuto,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = 120},
      {.label = "Synchronet DOOR.SYS with the bank shown capped",
       .drop = Drop(Host::kSynchronet, DropFormat::kDoorSys, 32767), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = std::nullopt},
      {.label = "Synchronet DOOR.SYS with the bank capped and the user file's exact one",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys, 32767), 40000), .xfers = TransferChoice::kAuto,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = 40000},
      {.label = "Synchronet DOOR.SYS of 31 lines: line 42 is not read back",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys), 30), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = true, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = std::nullopt},
      {.label = "Synchronet DORINFO1.DEF: only level and flags come back",
       .drop = Drop(Host::kSynchronet, DropFormat::kDorInfo), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "ENiGMA reads nothing back",
       .drop = Drop(Host::kEnigma, DropFormat::kDoor32Sys), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "an unknown host",
       .drop = Drop(Host::kUnknown, DropFormat::kDoorSys, 60), .xfers = TransferChoice::kAuto,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = std::nullopt},
      {.label = "XFERS=OFF on Synchronet",
       .drop = Drop(Host::kSynchronet, DropFormat::kSfDoors), .xfers = TransferChoice::kOff,
       .time_deposit = false, .time_withdrawal = false, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "XFERS=ON on an unknown host",
       .drop = Drop(Host::kUnknown, DropFormat::kDoor32Sys), .xfers = TransferChoice::kOn,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = true,
       .byte_unit = 1, .minute_limit = std::nullopt},
      {.label = "XFERS=ON cannot make Synchronet hand bytes on through DOOR.SYS, nor take them unknown",
       .drop = Drop(Host::kSynchronet, DropFormat::kDoorSys, 120), .xfers = TransferChoice::kOn,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = false, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = 120},
      {.label = "XFERS=ON on Synchronet's DOOR.SYS with the user file",
       .drop = WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys, 120), 120, 5000), .xfers = TransferChoice::kOn,
       .time_deposit = true, .time_withdrawal = true, .byte_deposit = true, .byte_withdrawal = false,
       .byte_unit = 1024, .minute_limit = 120},
  };
  for (const Case& c : cases) {
    // The EXPECT checks below let the loop run on after a failure, so the label is what tells
    // which row failed.
    SCOPED_TRACE(c.label);
    BbsTransfers t = TransfersFor(c.drop, c.xfers);
    EXPECT_EQ(t.time_deposit, c.time_deposit);
    EXPECT_EQ(t.time_withdrawal, c.time_withdrawal);
    EXPECT_EQ(t.byte_deposit, c.byte_deposit);
    EXPECT_EQ(t.byte_withdrawal, c.byte_withdrawal);
    EXPECT_EQ(t.byte_unit, c.byte_unit);
    EXPECT_EQ(t.minute_limit, c.minute_limit);
    // A reason is expected for every row, including those that allow all four directions.
    EXPECT_FALSE(t.reason.empty());
  }
}

// A deposit has to pass three kinds of check: the direction is open, bytes end on a whole unit,
// and minutes stay within the bank. The expected texts are compared letter for letter, down to the
// comma in 1,024.
TEST(BbsRefusal, RefusesWhatTheHostCannotTakeBack) {
  BbsTransfers door_sys =
      TransfersFor(WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys, 30), 30), TransferChoice::kAuto);
  // 5,000 bytes downloaded today: a deposit must bring them to whole
  // kilobytes (120 more makes 5 KB).
  BbsTransfers part_kilobyte =
      TransfersFor(WithUser(Drop(Host::kSynchronet, DropFormat::kDoorSys, 30), 30, 5000), TransferChoice::kAuto);
  // A host that reads nothing back, so the direction itself is refused whatever the amount.
  BbsTransfers none = TransfersFor(Drop(Host::kEnigma, DropFormat::kDoorSys), TransferChoice::kAuto);
  struct Case {
    std::string label;
    // A reference, so the rows borrow the three objects above, which must stay declared before the
    // table.
    const BbsTransfers& transfers;
    BbsDirection direction;
    // Zero stands for a question put before the caller has named an amount, so a closed direction
    // can be refused straight away.
    int64_t amount;
    // Signed from the caller's side: a deposit counts below zero, a withdrawal above. With a bank
    // of 30, -10 minutes leave 20, so 21 is refused, and +10 makes room for 40. With 5,000 bytes
    // used, -120 brings the count to 5,120, which is 5 KB, so a further 1,024 fits.
    BbsChange so_far;
    // Empty means the transfer may go ahead.
    std::optional<std::string> refusal;
  } cases[] = {
      {.label = "off: asked before the amount", .transfers = none, .direction = BbsDirection::kTimeDeposit,
       .amount = 0, .so_far = {}, .refusal = "Sorry, this BBS cannot hand your minutes to the bank."},
      {.label = "off: time withdrawal", .transfers = none, .direction = BbsDirection::kTimeWithdrawal,
       .amount = 5, .so_far = {}, .refusal = "Sorry, this BBS cannot take minutes from the bank."},
      {.label = "off: byte deposit", .transfers = none, .direction = BbsDirection::kByteDeposit,
       .amount = 1024, .so_far = {}, .refusal = "Sorry, this BBS cannot hand your bytes to the bank."},
      {.label = "DOOR.SYS: no bytes go back", .transfers = door_sys, .direction = BbsDirection::kByteWithdrawal,
       .amount = 1024, .so_far = {}, .refusal = "Sorry, this BBS cannot take bytes from the bank."},
      {.label = "DOOR.SYS: whole kilobytes", .transfers = door_sys, .direction = BbsDirection::kByteDeposit,
       .amount = 2048, .so_far = {}, .refusal = std::nullopt},
      {.label = "DOOR.SYS: a part kilobyte", .transfers = door_sys, .direction = BbsDirection::kByteDeposit,
       .amount = 1000, .so_far = {},
       .refusal = "This BBS counts bytes in whole kilobytes: please use a multiple of 1,024."},
      {.label = "DOOR.SYS: 5,000 bytes today, whole kilobytes", .transfers = part_kilobyte,
       .direction = BbsDirection::kByteDeposit, .amount = 2048, .so_far = {},
       .refusal = "This BBS counts bytes in whole kilobytes: please use 120 more than a multiple of 1,024."},
      {.label = "DOOR.SYS: 5,000 bytes today, to 5 KB", .transfers = part_kilobyte,
       .direction = BbsDirection::kByteDeposit, .amount = 120, .so_far = {}, .refusal = std::nullopt},
      {.label = "DOOR.SYS: 5,000 bytes today, to 7 KB", .transfers = part_kilobyte,
       .direction = BbsDirection::kByteDeposit, .amount = 2168, .so_far = {}, .refusal = std::nullopt},
      {.label = "DOOR.SYS: whole kilobytes once made whole", .transfers = part_kilobyte,
       .direction = BbsDirection::kByteDeposit, .amount = 1024, .so_far = {.minutes = 0, .bytes = -120},
       .refusal = std::nullopt},
      {.label = "DOOR.SYS: the whole bank", .transfers = door_sys, .direction = BbsDirection::kTimeDeposit,
       .amount = 30, .so_far = {}, .refusal = std::nullopt},
      {.label = "DOOR.SYS: past the bank", .transfers = door_sys, .direction = BbsDirection::kTimeDeposit,
       .amount = 31, .so_far = {}, .refusal = "This BBS can take only 30 minute(s) from your time bank."},
      {.label = "DOOR.SYS: after a deposit", .transfers = door_sys, .direction = BbsDirection::kTimeDeposit,
       .amount = 21, .so_far = {.minutes = -10, .bytes = 0},
       .refusal = "This BBS can take only 20 minute(s) from your time bank."},
      {.label = "DOOR.SYS: a withdrawal makes room", .transfers = door_sys, .direction = BbsDirection::kTimeDeposit,
       .amount = 40, .so_far = {.minutes = 10, .bytes = 0}, .refusal = std::nullopt},
      {.label = "DOOR.SYS: withdrawals have no bank limit", .transfers = door_sys,
       .direction = BbsDirection::kTimeWithdrawal, .amount = 500, .so_far = {}, .refusal = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(BbsRefusal(c.transfers, c.direction, c.amount, c.so_far), c.refusal);
  }
}

// Minutes are the change in seconds divided by 60 and rounded down, not toward zero: +90 seconds
// gives 1, and -90 gives -2. Rounding toward zero would make that -1 and leave the caller half a
// minute ahead.
TEST(BbsChangeOf, NeverHandsTheCallerAPartMinute) {
  struct Case {
    // The start need not be zero: -300 to -300 is no change, and 30 to -30 is exactly one minute
    // less.
    int32_t start_extra, now_extra, start_used, now_used;
    // Above zero means the caller gained. Bytes run against the count of bytes used, since a lower
    // count leaves more to download: 5000 down to 4000 gives +1000, and 0 up to 2048 gives -2048.
    int64_t minutes, bytes;
  } cases[] = {
      {.start_extra = 0, .now_extra = 600, .start_used = 0, .now_used = 0, .minutes = 10, .bytes = 0},
      {.start_extra = -300, .now_extra = -300, .start_used = 5000, .now_used = 4000, .minutes = 0, .bytes = 1000},
      {.start_extra = 0, .now_extra = 90, .start_used = 0, .now_used = 2048, .minutes = 1, .bytes = -2048},
      {.start_extra = 0, .now_extra = -90, .start_used = 0, .now_used = 0, .minutes = -2, .bytes = 0},
      {.start_extra = 30, .now_extra = -30, .start_used = 0, .now_used = 0, .minutes = -1, .bytes = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start_extra) + " -> " + std::to_string(c.now_extra));
    // Both callers start from the same defaults, so the two fields set below are the only
    // differences BbsChangeOf can find.
    CallerInfo start, now;
    start.ExtraSeconds = c.start_extra;
    now.ExtraSeconds = c.now_extra;
    start.BytesUsed = c.start_used;
    now.BytesUsed = c.now_used;
    BbsChange change = BbsChangeOf(start, now);
    EXPECT_EQ(change.minutes, c.minutes);
    EXPECT_EQ(change.bytes, c.bytes);
  }
}

TEST(TransfersFor, TheCountOfBytesUsedFallsOnlyAsFarAsTheHostIsHandedIt) {
  // The least value BytesUsed can hold, expected where the host's way of taking the count back
  // sets no tighter floor. It is 64 bits wide like the subtraction it is compared beside.
  constexpr int64_t kLeast = INT32_MIN;
  for (DropFormat format : {DropFormat::kSfDoors, DropFormat::kDoorSys, DropFormat::kDoor32Sys,
                            DropFormat::kDorInfo, DropFormat::kChainTxt}) {
    SCOPED_TRACE(std::string(DropFormatName(format)));
    DropFile synchronet = Drop(Host::kSynchronet, format);
    // A start other than zero shows that the floor is measured from the count at the start. The
    // credit handed back is start minus now and may be at most 2147483647, so the count may fall
    // to 5000 - 2147483647 = -2147478647.
    synchronet.start.BytesUsed = 5000;
    // DOOR.SYS and DORINFO1.DEF are the two formats here whose floor is not set by MODUSER.DAT.
    const bool mod_user_dat = format != DropFormat::kDoorSys && format != DropFormat::kDorInfo;
    // The expected floor does not depend on the XFERS choice, so it holds even with transfers off.
    for (TransferChoice xfers : {TransferChoice::kAuto, TransferChoice::kOn, TransferChoice::kOff}) {
      // MODUSER.DAT's line 1 is a signed 32-bit number to the host.
      EXPECT_EQ(TransfersFor(synchronet, xfers).bytes_used_floor, mod_user_dat ? 5000 - int64_t{INT32_MAX} : kLeast);
      // This drop keeps the default count of 0. For SFDOORS.DAT the floor is 1, so a count may not
      // be brought down to zero there; the other formats have the full 32-bit range.
      EXPECT_EQ(TransfersFor(Drop(Host::kUnknown, format), xfers).bytes_used_floor,
                format == DropFormat::kSfDoors ? 1 : kLeast);
    }
  }
}

// InWholeUnits cuts an amount down to the largest one that leaves the count of bytes used on a
// whole unit. It is the count that must be whole, not the amount, so the result depends on the
// base, the direction and what has already moved.
TEST(InWholeUnits, LeavesTheCountAtWholeKilobytes) {
  // Filled in by hand rather than by TransfersFor, so a withdrawal in kilobytes can be tried
  // although Synchronet's DOOR.SYS allows none.
  BbsTransfers t;
  t.byte_unit = 1024;
  t.bytes_base = 5000;
  // A deposit raises the count: 5000 + 3000 = 8000, the last whole kilobyte below is 7168, and
  // 7168 - 5000 = 2168.
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteDeposit, 3000, {}), 2168);
  // 5100 falls short of 5120, the next whole kilobyte, so nothing can be moved and the result is
  // 0.
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteDeposit, 100, {}), 0);
  // The 120 bytes already deposited put the count at 5120. From there 8120 is cut to 7168, which
  // leaves 2048.
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteDeposit, 3000, {.minutes = 0, .bytes = -120}), 2048);
  // A withdrawal lowers the count, so the rounding goes up: 5000 - 3000 = 2000 stops at 2048, and
  // 5000 - 2048 = 2952.
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteWithdrawal, 3000, {}), 2952);
  // From a base of zero the amount itself has to be whole kilobytes, so 3000 becomes 2048.
  t.bytes_base = 0;
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteDeposit, 3000, {}), 2048);
  // With a unit of one byte every count is whole, and the amount comes back uncut.
  t.byte_unit = 1;
  EXPECT_EQ(InWholeUnits(t, BbsDirection::kByteDeposit, 3000, {}), 3000);
}

}  // namespace
}  // namespace kavro
