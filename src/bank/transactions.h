// The bank's two basic services: moving download bytes and on-line minutes
// between what the BBS grants on this call and the caller's personal
// account, and the two prompts that the other banking screens share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

enum class TransferKind { kDeposit, kWithdraw };

// "(D)eposit or (W)ithdraw: "; nothing when the term is ending.
std::optional<TransferKind> AskDepositOrWithdraw(Terminal& term);
// "Amount: " and digits up to Enter; never negative. An empty entry, a
// value past 2,147,483,647 or a term that is ending give 0.
int32_t EnterAmount(Terminal& term);

// Bytes between ByteAllowance - BytesUsed and the account's Bytes.
void ByteTransaction(Terminal& term, AccountRecord& account);
// Minutes between the call's time left and the account's Minutes, limited
// by the daily withdraw limit and the next scheduled event.
void TimeTransaction(Terminal& term, AccountRecord& account);
// The same with the minutes to the next scheduled event (kNoEvent for none)
// from the given source instead of SFEVENTS.DAT.
using EventSource = std::function<uint16_t(Terminal&)>;
void TimeTransaction(Terminal& term, AccountRecord& account,
                     const EventSource& minutes_to_next_event);

}  // namespace kavro
