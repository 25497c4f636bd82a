// The table of kavro-admin's commands. Commands that change the bank
// (adjusting, renaming and removing accounts, group passwords, the
// jackpot, repairs) come with the storage layer's one transaction; each
// will be an entry here with Effect::kChanges.
#include "admin/command.h"

namespace kavro {

CommandTable AdminCommands() {
  static const AdminCommand* const kTable[] = {
      &kAccountsListCommand, &kAccountsShowCommand, &kGroupsListCommand, &kGroupsShowCommand,
      &kJackpotShowCommand,  &kVerifyCommand,       &kReportCommand,
  };
  return kTable;
}

}  // namespace kavro
