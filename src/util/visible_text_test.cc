// Control characters of outside texts become escapes; letters of code page
// 437 and of UTF-8 stay.
#include "util/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

TEST(VisibleText, EscapesControlsAndKeepsLetters) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "JOHN DOE", "JOHN DOE"},
      {"CSI and OSC sequences", "A\x1b[2J\x1b]0;x\x07Z", "A^[[2J^[]0;x^GZ"},
      {"line ends that would forge a log line", "A\r\n    KAVRO", "A^M^J    KAVRO"},
      {"NUL, tab and unit separator", std::string("a\0b\tc\x1f", 6), "a^@b^Ic^_"},
      {"DEL", "a\x7f" "b", "a^?b"},
      {"C1 CSI in UTF-8", "a\xc2\x9b" "2J", "a\\x9b2J"},
      {"C1 range ends in UTF-8", "\xc2\x80\xc2\x9f", "\\x80\\x9f"},
      // Code page 437: Ç ü é É ¢ ƒ are bytes 80h-9Fh and stay.
      {"code page 437 letters", "\x80\x81\x82\x90\x9b\x9f", "\x80\x81\x82\x90\x9b\x9f"},
      {"code page 437 name", "JOS\x90 M\x81LLER", "JOS\x90 M\x81LLER"},
      // UTF-8 letters, Latin-1 supplement and beyond, stay.
      {"UTF-8 letters", "Jos\xc3\xa9 \xc2\xa0\xe2\x82\xac", "Jos\xc3\xa9 \xc2\xa0\xe2\x82\xac"},
      {"C2 at the end", "a\xc2", "a\xc2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = VisibleText(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(VisibleText(shown), shown);  // nothing left to escape
  }
}

}  // namespace
}  // namespace kavro
