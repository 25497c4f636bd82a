// Names from the bank's records as the sysop's terminal and a script read
// them. A name is whatever a drop file gave: code page 437 (the DOS hosts'
// set) or UTF-8 (today's hosts may write it), and it may hold control
// characters. On the terminal every control character is an escape, as
// in the door's own logs; a name that is not UTF-8 is taken as code page
// 437 and shown as its glyphs.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

bool IsUtf8(std::string_view text);
// For a line on the terminal: control characters as escapes, UTF-8 out.
std::string ShownText(std::string_view raw);
// For JSON: UTF-8 (code page 437 turned into it where the text is no
// UTF-8); control characters are left for the JSON writer to escape.
std::string JsonText(std::string_view raw);

}  // namespace kavro
