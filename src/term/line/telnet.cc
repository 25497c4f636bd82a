// The telnet codec. Every answer is sent only when an option's state
// changes (RFC 1143), so a client that repeats itself, or one that
// disagrees with every answer, never makes the door answer in a loop.
#include "term/line/telnet.h"

namespace kavro {
namespace {

using namespace telnet;

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

void Command(std::string& out, uint8_t verb, uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

// A terminal type is kept as printable ASCII, as RFC 1091 names them.
bool TerminalTypeChar(uint8_t byte) { return byte > 32 && byte < 127; }

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// The variables that carry a locale, and a value that names UTF-8 in any
// of the spellings locales use (C.UTF-8, en_US.utf8).
bool LocaleVariable(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return upper == "LANG" || upper.rfind("LC_", 0) == 0;
}
bool NamesUtf8(std::string_view value) {
  const std::string upper = UpperAscii(value);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

}  // namespace

TelnetCodec::TelnetCodec(bool active) : active_(active) {}

bool TelnetCodec::DoorSupports(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}

// The client's echo is refused: the door echoes what it takes, and two
// echoing ends would bounce the door's output back at it.
bool TelnetCodec::ClientSupports(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kTerminalType ||
         option == kWindowSize || option == kNewEnviron;
}

std::string TelnetCodec::Open() {
  std::string out;
  if (!active_ || opened_) return out;
  opened_ = true;
  for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) Ask(us_[option], option, kWill, out);
  for (uint8_t option : {kBinary, kSuppressGoAhead, kWindowSize, kTerminalType, kNewEnviron})
    Ask(him_[option], option, kDo, out);
  return out;
}

// A request of the door's own (RFC 1143, "asking to enable").
void TelnetCodec::Ask(Side& side, uint8_t option, uint8_t yes, std::string& reply) {
  switch (side.state) {
    case State::kNo:
      side.state = State::kWantYes;
      Command(reply, yes, option);
      break;
    case State::kWantNo:
      side.opposite = true;
      break;
    case State::kWantYes:
      side.opposite = false;
      break;
    case State::kYes:
      break;
  }
}

// The client's WILL/WONT (for its side) or DO/DONT (for the door's side).
void TelnetCodec::Received(Side& side, bool enable, uint8_t option, bool supported, uint8_t yes,
                           uint8_t no, std::string& reply) {
  const bool door_side = &side == &us_[option];
  const State before = side.state;
  if (enable) {
    switch (side.state) {
      case State::kNo:
        if (supported) {
          side.state = State::kYes;
          Command(reply, yes, option);
        } else {
          Command(reply, no, option);
        }
        break;
      case State::kYes:
        break;
      case State::kWantNo:
        // A refusal answered by an offer: the client's answer stands.
        side.state = side.opposite ? State::kYes : State::kNo;
        side.opposite = false;
        break;
      case State::kWantYes:
        if (side.opposite) {
          side.state = State::kWantNo;
          side.opposite = false;
          Command(reply, no, option);
        } else {
          side.state = State::kYes;
        }
        break;
    }
  } else {
    switch (side.state) {
      case State::kNo:
        break;
      case State::kYes:
        side.state = State::kNo;
        Command(reply, no, option);
        break;
      case State::kWantNo:
        if (side.opposite) {
          side.state = State::kWantYes;
          side.opposite = false;
          Command(reply, yes, option);
        } else {
          side.state = State::kNo;
        }
        break;
      case State::kWantYes:
        side.state = State::kNo;
        side.opposite = false;
        break;
    }
  }
  if (before != State::kYes && side.state == State::kYes) Enabled(door_side, option, reply);
}

// Asked for once the client agrees: its terminal type, and its whole
// environment (a SEND that names nothing asks for every variable).
void TelnetCodec::Enabled(bool door_side, uint8_t option, std::string& reply) {
  if (door_side || (option != kTerminalType && option != kNewEnviron)) return;
  reply += static_cast<char>(kIac);
  reply += static_cast<char>(kSb);
  reply += static_cast<char>(option);
  reply += static_cast<char>(kSend);
  reply += static_cast<char>(kIac);
  reply += static_cast<char>(kSe);
}

// IS or INFO, then items: VAR or USERVAR, a name, VALUE and a value; ESC
// takes the next byte as it is.
void TelnetCodec::ReadEnvironment() {
  if (sub_.size() < 2 || (static_cast<uint8_t>(sub_[1]) != kIs &&
                          static_cast<uint8_t>(sub_[1]) != kInfo))
    return;
  std::string name, value;
  std::string* into = nullptr;
  const auto finish = [&] {
    if (utf8_environ_.empty() && LocaleVariable(name) && NamesUtf8(value)) {
      std::string note = name + "=" + value;
      for (char& c : note)
        if (!TerminalTypeChar(static_cast<uint8_t>(c))) c = '?';
      utf8_environ_ = note.substr(0, kMaxEnvironNote);
    }
    name.clear();
    value.clear();
  };
  for (size_t i = 2; i < sub_.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(sub_[i]);
    if (byte == kVar || byte == kUserVar) {
      if (into) finish();
      into = &name;
      continue;
    }
    if (byte == kValue) {
      if (into) into = &value;
      continue;
    }
    if (byte == kEsc && i + 1 < sub_.size()) byte = static_cast<uint8_t>(sub_[++i]);
    if (into) *into += static_cast<char>(byte);
  }
  if (into) finish();
}

void TelnetCodec::Negotiate(uint8_t verb, uint8_t option, std::string& reply) {
  switch (verb) {
    case kWill:
    case kWont:
      Received(him_[option], verb == kWill, option, ClientSupports(option), kDo, kDont, reply);
      break;
    case kDo:
    case kDont:
      Received(us_[option], verb == kDo, option, DoorSupports(option), kWill, kWont, reply);
      break;
  }
}

void TelnetCodec::EndSubnegotiation() {
  if (sub_overflow_ || sub_.empty()) return;
  const auto at = [this](size_t i) { return static_cast<uint8_t>(sub_[i]); };
  switch (at(0)) {
    case kTerminalType:
      if (sub_.size() >= 2 && at(1) == kIs) {
        std::string name;
        for (size_t i = 2; i < sub_.size() && name.size() < kMaxTerminalType; ++i) {
          if (TerminalTypeChar(at(i))) name += static_cast<char>(at(i));
        }
        if (!name.empty()) terminal_type_ = name;
      }
      break;
    case kWindowSize:
      if (sub_.size() == 5) {
        columns_ = at(1) << 8 | at(2);
        rows_ = at(3) << 8 | at(4);
      }
      break;
    case kNewEnviron:
      ReadEnvironment();
      break;
  }
}

void TelnetCodec::Data(uint8_t byte, std::string& data) {
  data += static_cast<char>(byte);
  // In the network virtual terminal a CR is followed by LF or NUL; the NUL
  // only says "a bare CR" and is no data of its own.
  if (byte == kCr && active_ && !ClientOption(kBinary)) parse_ = Parse::kCr;
}

void TelnetCodec::Feed(uint8_t byte, std::string& data, std::string& reply) {
  switch (parse_) {
    case Parse::kCr:
      parse_ = Parse::kData;
      if (byte == 0) return;
      [[fallthrough]];
    case Parse::kData:
      if (byte == kIac) {
        parse_ = Parse::kIac;
      } else {
        Data(byte, data);
      }
      return;
    case Parse::kIac:
      parse_ = Parse::kData;
      if (byte == kIac) {
        Data(byte, data);
      } else if (byte >= kWill) {
        verb_ = byte;
        parse_ = Parse::kVerb;
      } else if (byte == kSb) {
        sub_.clear();
        sub_overflow_ = false;
        parse_ = Parse::kSub;
      }
      // Every other command (NOP, data mark, break, go ahead, ...) asks
      // nothing of a door and is dropped.
      return;
    case Parse::kVerb:
      parse_ = Parse::kData;
      if (!active_) {
        active_ = true;
        reply += Open();
      }
      Negotiate(verb_, byte, reply);
      return;
    case Parse::kSub:
      if (byte == kIac) {
        parse_ = Parse::kSubIac;
      } else if (sub_.size() < kMaxSubnegotiation) {
        sub_ += static_cast<char>(byte);
      } else {
        sub_overflow_ = true;
      }
      return;
    case Parse::kSubIac:
      if (byte == kIac) {
        parse_ = Parse::kSub;
        if (sub_.size() < kMaxSubnegotiation) {
          sub_ += static_cast<char>(byte);
        } else {
          sub_overflow_ = true;
        }
        return;
      }
      if (!active_) {
        active_ = true;
        reply += Open();
      }
      if (byte == kSe) {
        EndSubnegotiation();
        sub_.clear();
        parse_ = Parse::kData;
        return;
      }
      // Any other command ends an unterminated subnegotiation, which is
      // dropped, and is read as the command it is.
      sub_.clear();
      parse_ = Parse::kIac;
      Feed(byte, data, reply);
      return;
  }
}

void TelnetCodec::Feed(std::string_view bytes, std::string& data, std::string& reply) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c), data, reply);
}

void TelnetCodec::Escape(std::string_view bytes, std::string& out) const {
  if (!active_) {
    out.append(bytes);
    return;
  }
  const bool binary = DoorOption(kBinary);
  out.reserve(out.size() + bytes.size());
  // Runs without IAC or CR are copied whole.
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte == kIac) {
      out.append(bytes.substr(run, i + 1 - run));
      out += static_cast<char>(kIac);
      run = i + 1;
    } else if (byte == kCr && !binary && (i + 1 == bytes.size() || bytes[i + 1] != kLf)) {
      out.append(bytes.substr(run, i + 1 - run));
      out += '\0';
      run = i + 1;
    }
  }
  out.append(bytes.substr(run));
}

}  // namespace kavro
