// Telnet on a caller's socket, without any I/O: a decoder fed one received
// byte at a time that takes every command and subnegotiation out of the
// data, answers the client's option requests, and learns the terminal type,
// the window size and whether the client's environment names UTF-8
// (NEW-ENVIRON, RFC 1572); and the escaping of the door's own bytes on the
// way out.
// Options are negotiated with the "Q method" of RFC 1143, so that two sides
// can never ask each other in circles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

namespace telnet {

// Commands (RFC 854).
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kDataMark = 242;
constexpr uint8_t kGoAhead = 249;
constexpr uint8_t kSb = 250;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kIac = 255;

// Options.
constexpr uint8_t kBinary = 0;             // RFC 856
constexpr uint8_t kEcho = 1;               // RFC 857
constexpr uint8_t kSuppressGoAhead = 3;    // RFC 858
constexpr uint8_t kTerminalType = 24;      // RFC 1091
constexpr uint8_t kWindowSize = 31;        // RFC 1073 (NAWS)
constexpr uint8_t kLinemode = 34;
constexpr uint8_t kNewEnviron = 39;        // RFC 1572

// Subnegotiation verbs (terminal type, environment).
constexpr uint8_t kIs = 0;
constexpr uint8_t kSend = 1;
constexpr uint8_t kInfo = 2;

// The environment's item types.
constexpr uint8_t kVar = 0;
constexpr uint8_t kValue = 1;
constexpr uint8_t kEsc = 2;
constexpr uint8_t kUserVar = 3;

}  // namespace telnet

class TelnetCodec {
 public:
  // The longest subnegotiation kept; the rest of a longer one is read and
  // thrown away, so a hostile client cannot make the door grow. Room for
  // an environment of a dozen variables.
  static constexpr size_t kMaxSubnegotiation = 1024;
  // The longest terminal type kept, and the longest environment entry
  // kept to say why the character set was chosen.
  static constexpr size_t kMaxTerminalType = 40;
  static constexpr size_t kMaxEnvironNote = 60;

  // An active codec speaks telnet from the first byte (the door holds a
  // telnet listener's socket). A passive one takes commands out of the
  // input but stays silent, and leaves the door's bytes unescaped, until
  // the client has sent a negotiation of its own: then it becomes active
  // and makes the door's opening offers.
  explicit TelnetCodec(bool active);

  // The door's opening offers (WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL and
  // DO BINARY, DO SUPPRESS-GO-AHEAD, DO NAWS, DO TERMINAL-TYPE, DO
  // NEW-ENVIRON). Empty when passive or when they were already made.
  std::string Open();

  // One received byte. A data byte for the door is appended to `data`;
  // bytes to send back to the client are appended to `reply`.
  void Feed(uint8_t byte, std::string& data, std::string& reply);
  void Feed(std::string_view bytes, std::string& data, std::string& reply);

  // The door's bytes as they go on the wire, appended to `out`: 0xFF is
  // doubled, and while the door's output is not binary a CR that no LF
  // follows becomes CR NUL. Unchanged while passive.
  void Escape(std::string_view bytes, std::string& out) const;

  bool active() const { return active_; }
  // What the client reported; empty and 0 until it has.
  const std::string& terminal_type() const { return terminal_type_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The first LANG or LC_* variable of the client's environment whose value
  // names UTF-8, as NAME=value (printable ASCII, cut short); empty until
  // one has come. Only evidence: a terminal type names no character set.
  const std::string& utf8_environ() const { return utf8_environ_; }
  // Which options are in effect on each side.
  bool DoorOption(uint8_t option) const { return us_[option].state == State::kYes; }
  bool ClientOption(uint8_t option) const { return him_[option].state == State::kYes; }
  // Held bytes of a subnegotiation in progress (never above the bound).
  size_t held() const { return sub_.size(); }

 private:
  enum class State : uint8_t { kNo, kYes, kWantNo, kWantYes };
  struct Side {
    State state = State::kNo;
    bool opposite = false;  // the queue bit: the other request waits
  };
  enum class Parse : uint8_t { kData, kCr, kIac, kVerb, kSub, kSubIac };

  // Whether the door agrees to an option on its side / the client's side.
  static bool DoorSupports(uint8_t option);
  static bool ClientSupports(uint8_t option);

  void Negotiate(uint8_t verb, uint8_t option, std::string& reply);
  void Received(Side& side, bool enable, uint8_t option, bool supported, uint8_t yes, uint8_t no,
                std::string& reply);
  void Ask(Side& side, uint8_t option, uint8_t yes, std::string& reply);
  void Enabled(bool door_side, uint8_t option, std::string& reply);
  void EndSubnegotiation();
  void ReadEnvironment();
  void Data(uint8_t byte, std::string& data);

  bool active_;
  bool opened_ = false;
  Parse parse_ = Parse::kData;
  uint8_t verb_ = 0;
  bool sub_overflow_ = false;
  std::string sub_;
  std::array<Side, 256> us_{};
  std::array<Side, 256> him_{};
  std::string terminal_type_;
  std::string utf8_environ_;
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace kavro
