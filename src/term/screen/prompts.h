// The door's prompt styles: the Enter pause, the yes/no question and the
// two line editors. Each draws its prompt through the output layer and
// takes its keys through the one wait (term/screen/wait.h).
#pragma once

#include <string>

#include "term/terminal.h"

namespace kavro {

void PressEnter(Terminal& term);
bool AskYesNo(Terminal& term, bool default_yes);
// A masked entry (a password) is echoed as X; its text is the caller's to
// wipe (util/wipe) once used, the input pipeline keeps no copy of it.
std::string EditField(Terminal& term, int max_length, bool masked);
std::string EditText(Terminal& term, int length, bool letters);

}  // namespace kavro
