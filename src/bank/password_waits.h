// How long a caller waits after wrong group passwords, so that a password
// cannot be guessed at the door's speed: after the first wrong one in a
// row 1 second, after each next one twice as long as after the last, never
// more than 5 minutes; a right one starts the count again. The count is
// kept per group and caller in KAVRO.PWF, which every node shares, so it
// survives a hang-up, a new visit and another node. There is no lockout:
// once the wait is over a right password always opens the group, so no
// caller can shut a group's members out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kavro {

class Clock;

constexpr int64_t kFirstPasswordWaitMs = 1000;
constexpr int64_t kLongestPasswordWaitMs = 300000;

// The wait after the count'th wrong password in a row; 0 for none.
int64_t WaitAfterWrongPasswords(uint32_t count);

// The waits of one group and caller.
class PasswordWaits {
 public:
  // path: FPATH + "KAVRO.PWF"; group: the group's Name; caller: the
  // caller's account Name.
  PasswordWaits(std::string path, std::string group, std::string caller, Clock& clock);

  // Before a typed password is checked: what is left of the wait that the
  // last wrong one began, since a wait cut short by a hang-up, or begun on
  // another node, still holds. Never more than that whole wait, whatever
  // the file or the clock says. Nothing when KAVRO.PWF cannot be read:
  // then no password may be checked.
  std::optional<int64_t> LeftBeforeCheck();
  // A wrong password: counted in the file, and the wait that follows it.
  // When the count cannot be written, the wait is the one that follows
  // the count read before the check.
  int64_t AfterWrong();
  // A right password: the count starts again. 0 or the DOS code.
  int AfterRight();

 private:
  std::string path_;
  std::string group_;
  std::string caller_;
  Clock& clock_;
  uint32_t count_ = 0;  // as read before the check
};

}  // namespace kavro
