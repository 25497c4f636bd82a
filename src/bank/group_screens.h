// The group accounts menu as the caller sees it: opening or creating a
// group, its password, each pass of the menu with the day's interest, the
// transfers, the change of password and the help. Every change reaches
// KAVRO.GRP (and a transfer's other half KAVRO.USR) when it is made, under
// the record locks; the screens reach the caller and the visit only
// through GroupDoor, which the door fills from its output and input layers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/group_transfer.h"
#include "storage/journal.h"
#include "storage/password.h"
#include "term/screen/screen_door.h"

namespace kavro {

class Clock;

class GroupDoor : public ScreenDoor {
 public:
  virtual int32_t EnterAmount() = 0;
  virtual uint16_t Today() = 0;  // DayNumber
  // The screens of the other menus: "Group Account weekly interest rate
  // is 5.0%.", the personal balances, the bank's options (with CP).
  virtual void ShowWeeklyRate(std::string_view label, double weekly_rate) = 0;
  virtual void ShowAccountBalances() = 0;
  virtual void ShowBankOptions() = 0;
  // The caller's account in memory: its balance of a unit, and the record
  // as KAVRO.USR holds it once a transfer is written there, which the
  // memory copy takes over (as every settled change of the account does)
  // so the end of the visit does not write the transfer a second time.
  virtual int32_t AccountBalance(GroupUnit unit) = 0;
  virtual void AccountSettled(const AccountRecord& in_file) = 0;
  virtual void Log(std::string_view line) = 0;  // unstamped, when USLOG is on
  // A pause the caller cannot cut short; it ends early when the visit
  // must end (a lost carrier, time up, a stop signal).
  virtual void Pause(int64_t ms) = 0;
  // Tries `attempt` (0, or the DOS code of its failure) until it
  // succeeds, through the network-delay wait that the caller may abandon
  // with Ctrl-X while another node holds the record; false when abandoned
  // or the visit ended first. Any other failure ends the visit.
  virtual bool RetryThroughDelay(const std::function<int()>& attempt) = 0;
};

// Where the records are and what the menu is set to.
struct GroupSetup {
  std::string group_path;    // FPATH + "KAVRO.GRP"
  std::string account_path;  // FPATH + "KAVRO.USR"
  std::string failures_path; // FPATH + "KAVRO.PWF"
  int32_t account_index = -1;
  std::string account_name;  // the personal account's Name
  bool bytes_on = true;      // BYTES
  double weekly_rate = 0.05; // GRATE for the caller's level
  PasswordCost cost;         // what new digests are made with
};

void GroupAccounts(GroupDoor& door, const GroupSetup& setup, Journal& journal, Clock& clock);

}  // namespace kavro
