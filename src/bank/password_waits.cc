// The waits worked out from KAVRO.PWF's count and the time of the last
// wrong password, on the clock every node of the board reads alike.
#include "bank/password_waits.h"

#include <algorithm>
#include <utility>

#include "storage/password_failures.h"

namespace kavro {

int64_t WaitAfterWrongPasswords(uint32_t count) {
  if (count == 0) return 0;
  int64_t wait = kFirstPasswordWaitMs;
  for (uint32_t n = 1; n < count && wait < kLongestPasswordWaitMs; ++n) wait *= 2;
  return std::min(wait, kLongestPasswordWaitMs);
}

PasswordWaits::PasswordWaits(std::string path, std::string group, std::string caller,
                             Clock& clock)
    : path_(std::move(path)), group_(std::move(group)), caller_(std::move(caller)), clock_(clock) {}

std::optional<int64_t> PasswordWaits::LeftBeforeCheck() {
  const PasswordFailures failures = ReadPasswordFailures(path_, group_, caller_, clock_);
  if (failures.error != 0) return std::nullopt;
  count_ = failures.count;
  const int64_t whole = WaitAfterWrongPasswords(failures.count);
  // A clock set back, or a time in the file from the future, is no
  // reason to wait longer than the whole wait.
  const int64_t left = failures.last_ms + whole - LocalCalendarMs(clock_);
  return std::clamp<int64_t>(left, 0, whole);
}

int64_t PasswordWaits::AfterWrong() {
  const PasswordFailures failures =
      AddPasswordFailure(path_, group_, caller_, LocalCalendarMs(clock_), clock_);
  const uint32_t count = failures.error == 0 ? failures.count : count_ + 1;
  return WaitAfterWrongPasswords(count);
}

int PasswordWaits::AfterRight() { return ClearPasswordFailures(path_, group_, caller_, clock_); }

}  // namespace kavro
