// A caller on a TCP socket, for end-to-end tests of the door as a telnet
// BBS runs it: the test's side of a loopback connection plays the caller's
// telnet client (or a raw client such as nc), the accepted side is handed
// to the real kavro binary as descriptor n, named in KAVRO.CFG as "FD:n".
// The client answers the door's option requests as a configurable telnet
// client would, reports its cursor position when asked (counting columns
// as a UTF-8 or a code page 437 terminal would), and keeps the data the
// door sent apart from the telnet commands it sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kavro_e2e {

namespace telnet_bytes {
constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254,
                  kIac = 255;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                  kWindowSize = 31;
}  // namespace telnet_bytes

// How the client ends a line, as the clients callers use do.
enum class EnterStyle {
  kCr,     // a terminal program in raw mode
  kCrNul,  // a telnet client in character mode
  kCrLf,   // a telnet client in line mode
  kLf,     // nc on a terminal
};

// What the caller's terminal does with a cursor-position request.
enum class CursorReports {
  kNever,  // no answer, as a dumb terminal or a client that drops it
  kUtf8,   // columns counted in UTF-8 characters
  kCp437,  // columns counted in bytes
};

struct TelnetClientSetup {
  // Answer the door's DO/WILL/DONT/WONT at all (false: a raw client that
  // shows them as garbage, like nc).
  bool answers = true;
  // Options the client agrees to perform on its side (DO x -> WILL x).
  std::set<uint8_t> will = {telnet_bytes::kBinary, telnet_bytes::kSuppressGoAhead,
                            telnet_bytes::kTerminalType, telnet_bytes::kWindowSize};
  // Options the client lets the door perform (WILL x -> DO x).
  std::set<uint8_t> accept = {telnet_bytes::kBinary, telnet_bytes::kEcho,
                              telnet_bytes::kSuppressGoAhead};
  std::string terminal_type = "XTERM-256COLOR";
  int columns = 80;
  int rows = 25;
  CursorReports cursor_reports = CursorReports::kNever;
};

struct SocketDoorOptions {
  // The door binary; another program only to test this tool itself.
  std::string program;
  std::string cwd;
  std::vector<std::string> args;           // after the program name
  std::map<std::string, std::string> env;  // added to a clean environment
  int door_fd = 3;                         // the descriptor the door finds its caller on
  TelnetClientSetup client;
};

class SocketCaller {
 public:
  explicit SocketCaller(const SocketDoorOptions& options);
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // Bytes exactly as given (option commands, escape sequences, anything).
  void SendRaw(std::string_view bytes);
  // Text as a telnet client sends it: 0xFF doubled.
  void Type(std::string_view text);
  void Enter(EnterStyle style);
  // One command, and a subnegotiation wrapped in IAC SB ... IAC SE (IAC
  // inside doubled).
  void SendCommand(uint8_t verb, uint8_t option);
  void SendSubnegotiation(uint8_t option, std::string_view body);
  // A window-size report (NAWS).
  void SendWindowSize(int columns, int rows);

  // Cursor and function keys as xterm sends them.
  static constexpr std::string_view kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C",
                                    kLeft = "\x1b[D", kHome = "\x1b[H", kF1 = "\x1bOP",
                                    kDelete = "\x1b[3~";

  // The caller hangs up: the connection is closed.
  void HangUp();

  // Reads until `text` has arrived in the data at or after offset `from`
  // (true) or the timeout passes (false).
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               size_t from = 0);
  bool WaitUntil(const std::function<bool()>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for `text` after the end of the previous Expect's match, and
  // moves past it.
  bool Expect(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives for `span`.
  void Collect(std::chrono::milliseconds span);

  // Waits for the door to exit and gives its exit code (-1 on timeout, then
  // the door is killed; 128+n for signal n).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Everything the door sent, as it came off the wire.
  const std::string& raw() const { return raw_; }
  // The door's data: telnet commands taken out, IAC IAC read as one 0xFF
  // and CR NUL as CR, as a telnet client reads them; every byte when the
  // client does not answer telnet (a raw client).
  const std::string& data() const { return data_; }
  // The telnet commands the door sent, each as its bytes (IAC first).
  const std::vector<std::string>& commands() const { return commands_; }
  // What the client has sent, as it went on the wire.
  const std::string& sent() const { return sent_; }
  // Reads of the socket that returned data (a rough count of the packets).
  int reads() const { return reads_; }
  // Whether an option is in effect, as the client sees it.
  bool DoorDoes(uint8_t option) const { return door_does_.count(option) != 0; }
  bool ClientDoes(uint8_t option) const { return client_does_.count(option) != 0; }
  std::string stderr_text();
  int pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  void Received(uint8_t byte);
  void Command(std::string bytes);
  void DataByte(uint8_t byte);
  void Write(std::string_view bytes);

  TelnetClientSetup setup_;
  int pid_ = -1;
  int fd_ = -1;
  int stderr_fd_ = -1;
  bool ended_ = false;
  std::optional<int> exit_code_;
  std::string raw_, data_, sent_, stderr_;
  std::vector<std::string> commands_;
  size_t cursor_ = 0;
  int reads_ = 0;
  // The client's telnet parse.
  enum class Parse { kData, kIac, kVerb, kSub, kSubIac } parse_ = Parse::kData;
  std::string command_;
  bool after_cr_ = false;  // the last data byte was a CR
  std::set<uint8_t> door_does_, client_does_;
  // The terminal's cursor column (1-based), for cursor reports, and the
  // escape sequence being skipped.
  int column_ = 1;
  int row_ = 1;
  std::string escape_;
  std::chrono::steady_clock::time_point last_sent_{};
};

}  // namespace kavro_e2e
