// Texts that came from outside the door (the caller's name and the other
// drop-file texts) as the sysop's logs and screens show them: every control
// character written as a visible escape, so that a name is read, never
// obeyed by the terminal or viewer that shows it.
//
// Drop files hold code page 437, and today's hosts may write UTF-8. In
// code page 437 the bytes 80h-9Fh are letters (C cedilla to f hook), so
// they stay as they are; a C1 control exists only in UTF-8, as the two
// bytes C2h 80h to C2h 9Fh (U+0080 to U+009F), and only that pair is taken
// for one. The rule needs no guess about the text's character set, so a
// line that joins texts of both kinds is escaped as soundly as either.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// C0 controls and DEL in caret notation (ESC is "^[", BEL "^G", DEL "^?"),
// C1 controls in UTF-8 as "\x" and two lower-case hex digits ("\x9b");
// every other byte unchanged. The result holds no control character, so
// escaping it again changes nothing.
std::string VisibleText(std::string_view text);

}  // namespace kavro
