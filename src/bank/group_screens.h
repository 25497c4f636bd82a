// The group accounts menu as the caller sees it: opening or creating a
// group, its password, each pass of the menu with the day's interest, the
// transfers, the change of password and the help. Every change reaches
// KAVRO.GRP (and a transfer's other half KAVRO.USR) when it is made, under
// the record locks. The screens are the caller's terminal's, as the bank's
// others are; the caller's account in memory follows each transfer written.
#pragma once

#include <cstdint>
#include <string>

#include "storage/account_file.h"
#include "storage/journal.h"
#include "storage/password.h"
#include "storage/settings.h"
#include "term/terminal.h"

namespace kavro {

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

// The menu on the records `setup` names. Once a transfer is written, the
// account in memory and its copy as loaded both become what KAVRO.USR
// holds, so the save at the end of the visit does not add the transfer a
// second time and other nodes' changes to the record are not undone.
void GroupAccounts(Terminal& term, Account& account, const GroupSetup& setup, Journal& journal);

// The digest cost PWOPS and PWMEM ask for, within the password module's
// floor and ceiling.
PasswordCost ConfiguredPasswordCost(const Settings& settings);

// The setup of the main menu's G: KAVRO.GRP, KAVRO.USR and KAVRO.PWF in
// FPATH, BYTES and GRATE as set, the account's record number and name,
// new digests at `cost`.
GroupSetup GroupSetupFor(const Terminal& term, const Account& account, PasswordCost cost);
void GroupAccounts(Terminal& term, Account& account, Journal& journal, PasswordCost cost);

}  // namespace kavro
