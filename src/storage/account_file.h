// KAVRO.USR, the ledger of personal accounts shared by every node.
#pragma once

#include <string>

#include "core/visit.h"

namespace kavro {

// Fills visit.account with the caller's record, appending a new one when
// the name is not in the file. Ends the program with exit code 2 when the
// file cannot be accessed.
void LoadAccount(Visit& visit, const std::string& caller_name);
// Writes this visit's changes to the caller's record.
void SaveAccount(Visit& visit);

}  // namespace kavro
