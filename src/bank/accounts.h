// The caller's personal account as the visit sees it: loaded at the
// greeting and saved at the end, with what the caller is told when KAVRO.USR
// is slow or out of reach.
#pragma once

#include <string>

#include "storage/account_file.h"
#include "term/terminal.h"

namespace kavro {

// Fills account with the caller's record, appending a new one when the name
// is not in the file ("Creating new account for: "). A file that cannot be
// accessed ends the program with exit code 2; a failed read or write with
// its error number. False, with KAVRO.USR untouched, for a name longer
// than a record holds: the caller has been told to ask the sysop, the log
// has a line, and the visit is to end.
bool LoadAccount(Terminal& term, Account& account, const std::string& caller_name);
// Writes this visit's changes to the caller's record. While another node
// keeps the record the caller is told of a network delay and may abandon
// the save with Ctrl-X; once the visit is ending anyway the retries stop
// after half a minute.
void SaveAccount(Terminal& term, Account& account);

// The ending when the accounts cannot be reached: the caller is told to try
// again later, the line closed with DTR up, the log moved, exit code 2.
[[noreturn]] void AccountsUnaccessible(Terminal& term, int code);

}  // namespace kavro
