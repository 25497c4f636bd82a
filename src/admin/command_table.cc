// The table of kavro-admin's commands; those that change the bank are
// marked Effect::kChanges.
#include "admin/command.h"

namespace kavro {

CommandTable AdminCommands() {
  static const AdminCommand* const kTable[] = {
      &kAccountsListCommand,   &kAccountsShowCommand,  &kAccountsAdjustCommand,
      &kAccountsRenameCommand, &kAccountsRemoveCommand,
      &kGroupsListCommand,     &kGroupsShowCommand,    &kGroupsPasswordCommand,
      &kGroupsRemoveCommand,   &kJackpotShowCommand,   &kJackpotSetCommand,
      &kVerifyCommand,         &kRecoverCommand,       &kReportCommand,
  };
  return kTable;
}

}  // namespace kavro
