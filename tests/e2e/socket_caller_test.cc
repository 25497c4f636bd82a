// The socket caller itself, against a shell that speaks telnet by rote on
// descriptor 3: the client's answers, the data it keeps, its cursor report.
#include "socket_caller.h"

#include <gtest/gtest.h>

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace telnet_bytes;

SocketDoorOptions Script(const std::string& script, const TelnetClientSetup& client) {
  SocketDoorOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.client = client;
  return options;
}

// The server's bytes in printf's octal escapes: WILL ECHO, DO TERMINAL-TYPE,
// DO NAWS, SB TERMINAL-TYPE SEND, then "A" 0xFF "B" CR NUL "C" and a
// cursor-position request after one two-byte character.
constexpr char kServer[] =
    "printf '\\377\\373\\001\\377\\375\\030\\377\\375\\037\\377\\372\\030\\001\\377\\360' >&3;"
    "printf 'A\\377\\377B\\r\\000C\\r\\303\\247\\033[6n' >&3; sleep 1";

TEST(SocketCallerTest, ATelnetClientAnswersAndKeepsTheDataApart) {
  TelnetClientSetup client;
  client.terminal_type = "ANSI";
  client.columns = 80;
  client.rows = 24;
  client.cursor_reports = CursorReports::kUtf8;
  SocketCaller caller(Script(kServer, client));
  ASSERT_TRUE(caller.WaitFor("\x1b[6n")) << caller.raw() << caller.stderr_text();
  EXPECT_EQ(caller.Wait(), 0);
  EXPECT_EQ(caller.data(), "A\xFF" "B\rC\r\xC3\xA7\x1b[6n"s);
  EXPECT_EQ(caller.commands().size(), 4u);
  EXPECT_TRUE(caller.DoorDoes(kEcho));
  EXPECT_TRUE(caller.ClientDoes(kTerminalType));
  EXPECT_TRUE(caller.ClientDoes(kWindowSize));
  EXPECT_EQ(caller.sent(), "\xFF\xFD\x01"                              // DO ECHO
                           "\xFF\xFB\x18"                              // WILL TERMINAL-TYPE
                           "\xFF\xFB\x1F"                              // WILL NAWS
                           "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"      // 80 x 24
                           "\xFF\xFA\x18\x00" "ANSI\xFF\xF0"           // IS ANSI
                           "\x1b[1;2R"s);                              // one column moved
}

TEST(SocketCallerTest, ACodePage437TerminalCountsBytesAndARawClientAnswersNothing) {
  TelnetClientSetup cp437;
  cp437.cursor_reports = CursorReports::kCp437;
  cp437.answers = false;
  SocketCaller caller(Script(kServer, cp437));
  ASSERT_TRUE(caller.WaitFor("\x1b[6n")) << caller.stderr_text();
  EXPECT_EQ(caller.Wait(), 0);
  // Every byte is data, and only the cursor report goes back.
  EXPECT_EQ(caller.data(), caller.raw());
  EXPECT_TRUE(caller.commands().empty());
  const std::string sent = caller.sent();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent.substr(sent.size() - 6), "\x1b[1;3R");
  EXPECT_EQ(sent.find('\xFF'), std::string::npos);
}

TEST(SocketCallerTest, TypingDoublesIacAndEnterComesInEachStyle) {
  SocketCaller caller(Script("sleep 1", TelnetClientSetup{}));
  caller.Type("a\xFF");
  caller.Enter(EnterStyle::kCr);
  caller.Enter(EnterStyle::kCrNul);
  caller.Enter(EnterStyle::kCrLf);
  caller.Enter(EnterStyle::kLf);
  caller.SendRaw(SocketCaller::kUp);
  EXPECT_EQ(caller.sent(), "a\xFF\xFF\r\r\0\r\n\n\x1b[A"s);
  EXPECT_EQ(caller.Wait(), 0);
}

}  // namespace
}  // namespace kavro_e2e
