// Byte and time transactions. Every figure is worked out in 64 bits and
// only then stored in its 32-bit (or, for WithdrawnToday, 16-bit) field, so
// that no limit or balance can wrap.
#include "bank/transactions.h"

#include <algorithm>
#include <limits>
#include <string>

#include "host/events.h"
#include "storage/account_limits.h"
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

void Log(Terminal& term, const std::string& text) { LogEvent(term, false, text); }

void DepositBytes(Terminal& term, AccountRecord& account) {
  CallerInfo& caller = term.caller;
  int64_t available = int64_t{caller.ByteAllowance} - caller.BytesUsed;
  ShowAvailable(term, available);
  int32_t amount = available != 0 ? EnterAmount(term) : 0;
  if (amount > available) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  if (available == 0) {
    PressEnter(term);
    return;
  }
  account.Bytes = ClampBalance(int64_t{account.Bytes} + amount);
  // amount <= ByteAllowance - BytesUsed, so the sum stays within 32 bits.
  caller.BytesUsed = SaturateInt32(int64_t{caller.BytesUsed} + amount);
  Log(term, "PA: Deposited " + NumberWithCommas(amount) + " byte(s) to account.");
  PressEnter(term);
}

void WithdrawBytes(Terminal& term, AccountRecord& account) {
  CallerInfo& caller = term.caller;
  ShowAvailable(term, account.Bytes);
  int32_t amount = account.Bytes != 0 ? EnterAmount(term) : 0;
  if (amount > account.Bytes) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  account.Bytes -= amount;
  // The BBS's count of bytes used never falls below 1.
  caller.BytesUsed = SaturateInt32(std::max<int64_t>(int64_t{caller.BytesUsed} - amount, 1));
  Log(term, "PA: Withdrew " + NumberWithCommas(amount) + " byte(s) from account.");
  PressEnter(term);
}

void DepositMinutes(Terminal& term, AccountRecord& account, int32_t minutes_left) {
  int32_t available = minutes_left;
  ShowAvailable(term, available);
  int32_t amount = available != 0 ? EnterAmount(term) : 0;
  if (amount > available) {
    PrintLine(term, "More than available!");
    return;
  }
  if (available == 0) return;
  account.WithdrawnToday = AddWithdrawn(account.WithdrawnToday, -amount);
  account.Minutes = ClampBalance(int64_t{account.Minutes} + amount);
  term.caller.ExtraSeconds =
      SaturateInt32(int64_t{term.caller.ExtraSeconds} - 60 * int64_t{amount});
  Log(term, "PA: Deposited " + NumberWithCommas(amount) + " minute(s) to account.");
}

void WithdrawMinutes(Terminal& term, AccountRecord& account, int32_t minutes_left,
                     const EventSource& minutes_to_next_event) {
  uint16_t to_event = minutes_to_next_event(term);
  // Minutes between the end of the caller's present time and the event;
  // negative when the event comes first.
  int64_t event = int64_t{to_event} - minutes_left;
  int64_t available = std::min<int64_t>(account.Minutes, event);
  if (term.settings.DailyWithdrawLimit != MaxBalance) {
    int64_t daily = int64_t{term.settings.DailyWithdrawLimit} - account.WithdrawnToday;
    available = std::min(available, daily);
  }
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
  if (account.Minutes == 0) return;
  account.WithdrawnToday = AddWithdrawn(account.WithdrawnToday, amount);
  account.Minutes -= amount;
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

void ByteTransaction(Terminal& term, AccountRecord& account) {
  PrintLine(term, "Byte Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(term);
  if (!kind) return;
  if (*kind == TransferKind::kDeposit) {
    DepositBytes(term, account);
  } else {
    WithdrawBytes(term, account);
  }
}

void TimeTransaction(Terminal& term, AccountRecord& account) {
  TimeTransaction(term, account,
                  [](Terminal& t) { return MinutesToNextEvent(t.clock, t.settings.EPATH); });
}

void TimeTransaction(Terminal& term, AccountRecord& account,
                     const EventSource& minutes_to_next_event) {
  TimeFigures time = CheckCarrier(term);
  if (term.ExitNow) return;
  PrintLine(term, "Time Transaction");
  std::optional<TransferKind> kind = AskDepositOrWithdraw(term);
  // Whole minutes, truncated toward zero.
  int32_t minutes_left = time.left / 60;
  if (kind == TransferKind::kDeposit) {
    DepositMinutes(term, account, minutes_left);
  } else if (kind == TransferKind::kWithdraw) {
    WithdrawMinutes(term, account, minutes_left, minutes_to_next_event);
  }
  // The changed ExtraSeconds counts at once.
  ResetTimeWindow(term);
  PressEnter(term);
}

}  // namespace kavro
