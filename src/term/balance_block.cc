// The balance blocks of the banking screens.
#include "term/balance_block.h"

#include <string>

#include "term/output.h"
#include "util/text.h"

namespace kavro {

// Draws a balance as three lines, setting the colour before each piece so that labels (10) stand
// apart from values (14), with 8 for the N/A.
void ShowBalanceBlock(Terminal& term, std::string_view title, std::string_view name,
                std::string_view indent, int32_t minutes, int32_t bytes) {
  SetColor(term, 10);
  SendText(term, title);
  SetColor(term, 14);
  PrintLine(term, name);
  SetColor(term, 10);
  SendText(term, std::string(indent) + "Minutes: ");
  SetColor(term, 14);
  PrintLine(term, NumberWithCommas(minutes));
  SetColor(term, 10);
  // Padded to the nine characters of "Minutes: " so that both values start in the same column.
  SendText(term, std::string(indent) + "Bytes  : ");
  if (term.settings.BYTES) {
    SetColor(term, 14);
    PrintLine(term, NumberWithCommas(bytes));
  } else {
    SetColor(term, 8);
    PrintLine(term, "N/A");
  }
}

void ShowBalance(Terminal& term, const AccountRecord& a) {
  // Only this wrapper tests ExitNow; code calling ShowBalanceBlock directly must do so itself.
  if (term.ExitNow) return;
  ShowBalanceBlock(term, "Account Balance for: ", a.Name, "        ", a.Minutes, a.Bytes);
}

}  // namespace kavro
