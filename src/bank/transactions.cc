// Byte and time transactions. Every figure is worked out in 64 bits and
// only then stored in its 32-bit (or, for WithdrawnToday, 16-bit) field, so
// that no limit or balance can wrap.
#include "bank/transactions.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "host/events.h"
#include "storage/account_limits.h"
#include "term/account_dialogue.h"
#include "term/bbs_gate.h"
#include "term/input.h"
#include "term/log_event.h"
#include "term/output.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

// One key of a prompt: waits for either side, then takes the local key
// first. Nothing when the wait ended without a key.
std::optional<uint8_t> NextKey(Terminal& term) {
  WaitForInput(term);
  return TakeKey(term);
}

// A 32-bit figure of the door file after a change worked out in 64 bits.
int32_t SaturateInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void ShowAvailable(Terminal& term, int64_t available) {
  PrintLine(term, "You have " + NumberWithCommas(available) + " available.");
}

// A deposit that the account's ceiling cut short says what really moved.
void ShowMoved(Terminal& term, int32_t moved) {
  PrintLine(term, "Only " + NumberWithCommas(moved) + " could be moved.");
}

void Log(Terminal& term, const std::string& text) { LogEvent(term, false, text); }

// What the caller is told when the record as the file holds it no longer
// covers the amount (the caller on another node took it meanwhile).
void ShowRefused(Terminal& term, int64_t available) {
  PrintLine(term, "More than available!");
  ShowAvailable(term, available);
}

void DepositBytes(Terminal& term, AccountBook& book) {
  CallerInfo& caller = term.caller;
  // Bytes the host would not take off the caller would be bytes made.
  if (RefuseBbsTransfer(term, BbsDirection::kByteDeposit, 0)) {
    PressEnter(term);
    return;
  }
  int64_t available = int64_t{caller.ByteAllowance} - caller.BytesUsed;
  ShowAvailable(term, available);
  int32_t amount = available != 0 ? EnterAmount(term) : 0;
  if (amount > available) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  if (available == 0 || RefuseBbsTransfer(term, BbsDirection::kByteDeposit, amount)) {
    PressEnter(term);
    return;
  }
  // What the account can still take below MaxBalance bounds what moves, in
  // the units the host counts.
  int32_t moved = 0;
  Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
    moved = static_cast<int32_t>(
        InBbsUnits(term, BbsDirection::kByteDeposit, std::min<int64_t>(amount, int64_t{MaxBalance} - now.Bytes)));
    now.Bytes += moved;
    legs.push_back({Pot::kBbs, -1, 0, -int64_t{moved}});
    return true;
  });
  if (settled != Settlement::kDone) {
    PressEnter(term);
    return;
  }
  if (moved != amount) ShowMoved(term, moved);
  // moved <= ByteAllowance - BytesUsed, so the sum stays within 32 bits.
  caller.BytesUsed = SaturateInt32(int64_t{caller.BytesUsed} + moved);
  Log(term, "PA: Deposited " + NumberWithCommas(moved) + " byte(s) to account.");
  PressEnter(term);
}

void WithdrawBytes(Terminal& term, AccountBook& book) {
  CallerInfo& caller = term.caller;
  // Bytes the host would not hand on would leave the account for nowhere.
  if (RefuseBbsTransfer(term, BbsDirection::kByteWithdrawal, 0)) {
    PressEnter(term);
    return;
  }
  ShowAvailable(term, book.record().Bytes);
  int32_t amount = book.record().Bytes != 0 ? EnterAmount(term) : 0;
  if (amount > book.record().Bytes) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  if (RefuseBbsTransfer(term, BbsDirection::kByteWithdrawal, amount)) {
    PressEnter(term);
    return;
  }
  // The count of bytes used falls no lower than the host can be handed
  // (SFDOORS.DAT's never below 1): what it cannot take back stays in the
  // account.
  const int64_t floor = term.bbs.bytes_used_floor;
  const int64_t room = int64_t{caller.BytesUsed} - floor;
  int32_t moved = 0;
  int32_t held = 0;
  Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
    held = now.Bytes;
    if (amount > now.Bytes) return false;
    moved = static_cast<int32_t>(InBbsUnits(term, BbsDirection::kByteWithdrawal, std::clamp<int64_t>(room, 0, amount)));
    now.Bytes -= moved;
    legs.push_back({Pot::kBbs, -1, 0, moved});
    return true;
  });
  if (settled == Settlement::kRefused) ShowRefused(term, held);
  if (settled != Settlement::kDone) {
    PressEnter(term);
    return;
  }
  if (moved != amount) ShowMoved(term, moved);
  caller.BytesUsed = SaturateInt32(std::max<int64_t>(int64_t{caller.BytesUsed} - moved, floor));
  Log(term, "PA: Withdrew " + NumberWithCommas(moved) + " byte(s) from account.");
  PressEnter(term);
}

void DepositMinutes(Terminal& term, AccountBook& book, int32_t minutes_left) {
  // Minutes the host would not take off the caller would be minutes made.
  if (RefuseBbsTransfer(term, BbsDirection::kTimeDeposit, 0)) return;
  int32_t available = minutes_left;
  ShowAvailable(term, available);
  int32_t amount = available != 0 ? EnterAmount(term) : 0;
  if (amount > available) {
    PrintLine(term, "More than available!");
    return;
  }
  if (available == 0 || RefuseBbsTransfer(term, BbsDirection::kTimeDeposit, amount)) return;
  int32_t moved = 0;
  Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
    moved = static_cast<int32_t>(std::min<int64_t>(amount, int64_t{MaxBalance} - now.Minutes));
    now.WithdrawnToday = AddWithdrawn(now.WithdrawnToday, -moved);
    now.Minutes += moved;
    legs.push_back({Pot::kBbs, -1, -int64_t{moved}, 0});
    return true;
  });
  if (settled != Settlement::kDone) return;
  if (moved != amount) ShowMoved(term, moved);
  term.caller.ExtraSeconds = SaturateInt32(int64_t{term.caller.ExtraSeconds} - 60 * int64_t{moved});
  Log(term, "PA: Deposited " + NumberWithCommas(moved) + " minute(s) to account.");
}

// The most a withdrawal may take of `account`: its balance, the room before
// the next event and what is left of the day's limit.
int64_t WithdrawalLimit(const Terminal& term, const AccountRecord& account, int64_t event) {
  int64_t available = std::min<int64_t>(account.Minutes, event);
  if (term.settings.DailyWithdrawLimit != MaxBalance) {
    int64_t daily = int64_t{term.settings.DailyWithdrawLimit} - account.WithdrawnToday;
    available = std::min(available, daily);
  }
  return available;
}

void WithdrawMinutes(Terminal& term, AccountBook& book, int32_t minutes_left,
                     const EventSource& minutes_to_next_event) {
  // Minutes the host would not hand on would leave the account for nowhere.
  if (RefuseBbsTransfer(term, BbsDirection::kTimeWithdrawal, 0)) return;
  uint16_t to_event = minutes_to_next_event(term);
  // Minutes between the end of the caller's present time and the event;
  // negative when the event comes first.
  int64_t event = int64_t{to_event} - minutes_left;
  int64_t available = WithdrawalLimit(term, book.record(), event);
  // Without an event file there is no event to announce, however large the
  // balance.
  if (available == event && to_event != kNoEvent) {
    PrintLine(term, "There is a scheduled event in " + NumberWithCommas(minutes_left + event) +
                        " minute(s)!");
  }
  available = std::max<int64_t>(available, 0);
  ShowAvailable(term, available);
  int32_t amount = available != 0 ? EnterAmount(term) : 0;
  if (amount > available) {
    PrintLine(term, "More than available!");
    return;
  }
  if (book.record().Minutes == 0 || RefuseBbsTransfer(term, BbsDirection::kTimeWithdrawal, amount))
    return;
  // The balance and the day's count are checked again as the file holds
  // them: the caller may be taking the same minutes on another node.
  int64_t held = 0;
  Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
    held = std::max<int64_t>(WithdrawalLimit(term, now, event), 0);
    if (amount > held) return false;
    now.WithdrawnToday = AddWithdrawn(now.WithdrawnToday, amount);
    now.Minutes -= amount;
    legs.push_back({Pot::kBbs, -1, amount, 0});
    return true;
  });
  if (settled == Settlement::kRefused) ShowRefused(term, held);
  if (settled != Settlement::kDone) return;
  term.caller.ExtraSeconds =
      SaturateInt32(int64_t{term.caller.ExtraSeconds} + 60 * int64_t{amount});
  Log(term, "PA: Withdrew " + NumberWithCommas(amount) + " minute(s) from account.");
}

}  // namespace

std::optional<TransferKind> AskDepositOrWithdraw(Terminal& term) {
  SetColor(term, 15);
  SendText(term, "(D)eposit or (W)ithdraw: ");
  std::optional<uint8_t> key;
  do {
    key = NextKey(term);
  } while (!term.ExitNow && !(key && (*key == 'D' || *key == 'W')));
  if (term.ExitNow) {
    NewLine(term);
    return std::nullopt;
  }
  SetColor(term, 14);
  if (*key == 'D') {
    PrintLine(term, "Deposit");
    return TransferKind::kDeposit;
  }
  PrintLine(term, "Withdraw");
  return TransferKind::kWithdraw;
}

int32_t EnterAmount(Terminal& term) {
  SetColor(term, 15);
  SendText(term, "Amount: ");
  SetColor(term, 14);
  std::string digits;
  for (;;) {
    std::optional<uint8_t> key = NextKey(term);
    if (term.ExitNow) break;
    if (!key) continue;
    if (*key >= '0' && *key <= '9') {
      digits += static_cast<char>(*key);
      SendText(term, std::string(1, static_cast<char>(*key)));
    } else if (*key == kBackspace) {
      if (digits.empty()) continue;
      digits.pop_back();
      SendText(term, "\b \b");
    } else if (*key == kEnter) {
      NewLine(term);
      break;
    }
  }
  if (term.ExitNow) return 0;
  // As many digits as the caller likes; anything past MaxBalance is 0.
  int64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + (digit - '0');
    if (value > MaxBalance) return 0;
  }
  return static_cast<int32_t>(value);
}

void ByteTransaction(Terminal& term, AccountBook& book) {
  PrintLine(term, "Byte Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(term);
  if (!kind) return;
  if (*kind == TransferKind::kDeposit) {
    DepositBytes(term, book);
  } else {
    WithdrawBytes(term, book);
  }
}

void TimeTransaction(Terminal& term, AccountBook& book) {
  TimeTransaction(term, book,
                  [](Terminal& t) { return MinutesToNextEvent(t.clock, t.settings.EPATH); });
}

void TimeTransaction(Terminal& term, AccountBook& book, const EventSource& minutes_to_next_event) {
  TimeFigures time = CheckCarrier(term);
  if (term.ExitNow) return;
  PrintLine(term, "Time Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(term);
  // Whole minutes, truncated toward zero.
  int32_t minutes_left = time.left / 60;
  if (kind == TransferKind::kDeposit) {
    DepositMinutes(term, book, minutes_left);
  } else if (kind == TransferKind::kWithdraw) {
    WithdrawMinutes(term, book, minutes_left, minutes_to_next_event);
  }
  // The changed ExtraSeconds counts at once.
  ResetTimeWindow(term);
  PressEnter(term);
}

}  // namespace kavro
