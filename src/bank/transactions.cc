// Byte and time transactions. Every figure is worked out in 64 bits and
// only then stored in its 32-bit (or, for WithdrawnToday, 16-bit) field, so
// that no limit or balance can wrap.
#include "bank/transactions.h"

#include <algorithm>
#include <limits>
#include <string>

#include "host/events.h"
#include "log/activity_log.h"
#include "storage/account_limits.h"
#include "term/input.h"
#include "term/output.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

// One key of a prompt: waits for either side, then takes the local key
// first. Nothing when the wait ended without a key.
std::optional<uint8_t> NextKey(Visit& visit) {
  WaitForInput(visit);
  return TakeKey(visit);
}

// A 32-bit figure of the door file after a change worked out in 64 bits.
int32_t SaturateInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void ShowAvailable(Visit& visit, int64_t available) {
  PrintLine(visit, "You have " + NumberWithCommas(available) + " available.");
}

void Log(Visit& visit, const std::string& text) { LogEvent(visit, false, text); }

void DepositBytes(Visit& visit) {
  CallerInfo& caller = visit.caller;
  int64_t available = int64_t{caller.ByteAllowance} - caller.BytesUsed;
  ShowAvailable(visit, available);
  int32_t amount = available != 0 ? EnterAmount(visit) : 0;
  if (amount > available) {
    PrintLine(visit, "More than available!");
    PressEnter(visit);
    return;
  }
  if (available == 0) {
    PressEnter(visit);
    return;
  }
  visit.account.Bytes = ClampBalance(int64_t{visit.account.Bytes} + amount);
  // amount <= ByteAllowance - BytesUsed, so the sum stays within 32 bits.
  caller.BytesUsed = SaturateInt32(int64_t{caller.BytesUsed} + amount);
  Log(visit, "PA: Deposited " + NumberWithCommas(amount) + " byte(s) to account.");
  PressEnter(visit);
}

void WithdrawBytes(Visit& visit) {
  CallerInfo& caller = visit.caller;
  AccountRecord& account = visit.account;
  ShowAvailable(visit, account.Bytes);
  int32_t amount = account.Bytes != 0 ? EnterAmount(visit) : 0;
  if (amount > account.Bytes) {
    PrintLine(visit, "More than available!");
    PressEnter(visit);
    return;
  }
  account.Bytes -= amount;
  // The BBS's count of bytes used never falls below 1.
  caller.BytesUsed = SaturateInt32(std::max<int64_t>(int64_t{caller.BytesUsed} - amount, 1));
  Log(visit, "PA: Withdrew " + NumberWithCommas(amount) + " byte(s) from account.");
  PressEnter(visit);
}

void DepositMinutes(Visit& visit, int32_t minutes_left) {
  AccountRecord& account = visit.account;
  int32_t available = minutes_left;
  ShowAvailable(visit, available);
  int32_t amount = available != 0 ? EnterAmount(visit) : 0;
  if (amount > available) {
    PrintLine(visit, "More than available!");
    return;
  }
  if (available == 0) return;
  account.WithdrawnToday = AddWithdrawn(account.WithdrawnToday, -amount);
  account.Minutes = ClampBalance(int64_t{account.Minutes} + amount);
  visit.caller.ExtraSeconds =
      SaturateInt32(int64_t{visit.caller.ExtraSeconds} - 60 * int64_t{amount});
  Log(visit, "PA: Deposited " + NumberWithCommas(amount) + " minute(s) to account.");
}

void WithdrawMinutes(Visit& visit, int32_t minutes_left, const EventSource& minutes_to_next_event) {
  AccountRecord& account = visit.account;
  uint16_t to_event = minutes_to_next_event(visit);
  // Minutes between the end of the caller's present time and the event;
  // negative when the event comes first.
  int64_t event = int64_t{to_event} - minutes_left;
  int64_t available = std::min<int64_t>(account.Minutes, event);
  if (visit.settings.DailyWithdrawLimit != MaxBalance) {
    int64_t daily = int64_t{visit.settings.DailyWithdrawLimit} - account.WithdrawnToday;
    available = std::min(available, daily);
  }
  // Without an event file there is no event to announce, however large the
  // balance.
  if (available == event && to_event != kNoEvent) {
    PrintLine(visit, "There is a scheduled event in " + NumberWithCommas(minutes_left + event) +
                         " minute(s)!");
  }
  available = std::max<int64_t>(available, 0);
  ShowAvailable(visit, available);
  int32_t amount = available != 0 ? EnterAmount(visit) : 0;
  if (amount > available) {
    PrintLine(visit, "More than available!");
    return;
  }
  if (account.Minutes == 0) return;
  account.WithdrawnToday = AddWithdrawn(account.WithdrawnToday, amount);
  account.Minutes -= amount;
  visit.caller.ExtraSeconds =
      SaturateInt32(int64_t{visit.caller.ExtraSeconds} + 60 * int64_t{amount});
  Log(visit, "PA: Withdrew " + NumberWithCommas(amount) + " minute(s) from account.");
}

}  // namespace

std::optional<TransferKind> AskDepositOrWithdraw(Visit& visit) {
  SetColor(visit, 15);
  SendText(visit, "(D)eposit or (W)ithdraw: ");
  std::optional<uint8_t> key;
  do {
    key = NextKey(visit);
  } while (!visit.ExitNow && !(key && (*key == 'D' || *key == 'W')));
  if (visit.ExitNow) {
    NewLine(visit);
    return std::nullopt;
  }
  SetColor(visit, 14);
  if (*key == 'D') {
    PrintLine(visit, "Deposit");
    return TransferKind::kDeposit;
  }
  PrintLine(visit, "Withdraw");
  return TransferKind::kWithdraw;
}

int32_t EnterAmount(Visit& visit) {
  SetColor(visit, 15);
  SendText(visit, "Amount: ");
  SetColor(visit, 14);
  std::string digits;
  for (;;) {
    std::optional<uint8_t> key = NextKey(visit);
    if (visit.ExitNow) break;
    if (!key) continue;
    if (*key >= '0' && *key <= '9') {
      digits += static_cast<char>(*key);
      SendText(visit, std::string(1, static_cast<char>(*key)));
    } else if (*key == kBackspace) {
      if (digits.empty()) continue;
      digits.pop_back();
      SendText(visit, "\b \b");
    } else if (*key == kEnter) {
      NewLine(visit);
      break;
    }
  }
  if (visit.ExitNow) return 0;
  // As many digits as the caller likes; anything past MaxBalance is 0.
  int64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + (digit - '0');
    if (value > MaxBalance) return 0;
  }
  return static_cast<int32_t>(value);
}

void ByteTransaction(Visit& visit) {
  PrintLine(visit, "Byte Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(visit);
  if (!kind) return;
  if (*kind == TransferKind::kDeposit) {
    DepositBytes(visit);
  } else {
    WithdrawBytes(visit);
  }
}

void TimeTransaction(Visit& visit) {
  TimeTransaction(visit, [](Visit& v) { return MinutesToNextEvent(v, v.settings.EPATH); });
}

void TimeTransaction(Visit& visit, const EventSource& minutes_to_next_event) {
  TimeFigures time = CheckCarrier(visit);
  if (visit.ExitNow) return;
  PrintLine(visit, "Time Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(visit);
  // Whole minutes, truncated toward zero.
  int32_t minutes_left = time.left / 60;
  if (kind == TransferKind::kDeposit) {
    DepositMinutes(visit, minutes_left);
  } else if (kind == TransferKind::kWithdraw) {
    WithdrawMinutes(visit, minutes_left, minutes_to_next_event);
  }
  // The changed ExtraSeconds counts at once.
  ResetTimeWindow(visit);
  PressEnter(visit);
}

}  // namespace kavro
