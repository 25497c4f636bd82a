// The telnet codec: what the door offers, answers and refuses, what it
// takes out of the input, what it learns, and how its output is escaped;
// then random bytes and hostile peers against its invariants.
#include "term/line/telnet.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace telnet;
using namespace std::string_literals;

std::string Cmd(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string Sub(std::string body) {
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb)} + body +
         std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

const std::string kTtypeSend = Sub({static_cast<char>(kTerminalType), static_cast<char>(kSend)});

struct Fed {
  std::string data;
  std::string reply;
};

Fed FeedAll(TelnetCodec& codec, std::string_view bytes) {
  Fed fed;
  codec.Feed(bytes, fed.data, fed.reply);
  return fed;
}

TEST(TelnetTest, TheDoorOpensWithItsOffersOnce) {
  TelnetCodec codec(true);
  EXPECT_EQ(codec.Open(), Cmd(kWill, kEcho) + Cmd(kWill, kSuppressGoAhead) + Cmd(kWill, kBinary) +
                              Cmd(kDo, kBinary) + Cmd(kDo, kSuppressGoAhead) +
                              Cmd(kDo, kWindowSize) + Cmd(kDo, kTerminalType) +
                              Cmd(kDo, kNewEnviron));
  EXPECT_EQ(codec.Open(), "");
  TelnetCodec passive(false);
  EXPECT_EQ(passive.Open(), "");
}

struct NegotiationCase {
  const char* name;
  bool opened;           // the door has made its offers
  std::string client;    // what the client sends
  std::string reply;     // what the door answers
  uint8_t option;
  bool door_side;        // the option on the door's side (else the client's)
  bool in_effect;        // afterwards
};

TEST(TelnetTest, AnswersWhatItMustAndRefusesWhatItDoesNotDo) {
  const NegotiationCase cases[] = {
      {.name = "the client accepts the door's echo",
       .opened = true, .client = Cmd(kDo, kEcho), .reply = "",
       .option = kEcho, .door_side = true, .in_effect = true},
      {.name = "the client refuses the door's echo",
       .opened = true, .client = Cmd(kDont, kEcho), .reply = "",
       .option = kEcho, .door_side = true, .in_effect = false},
      {.name = "the client asks for echo before any offer",
       .opened = false, .client = Cmd(kDo, kEcho), .reply = Cmd(kWill, kEcho),
       .option = kEcho, .door_side = true, .in_effect = true},
      {.name = "a repeated request is not answered twice",
       .opened = false, .client = Cmd(kDo, kEcho) + Cmd(kDo, kEcho), .reply = Cmd(kWill, kEcho),
       .option = kEcho, .door_side = true, .in_effect = true},
      {.name = "the client takes back the echo it had agreed to",
       .opened = true, .client = Cmd(kDo, kEcho) + Cmd(kDont, kEcho), .reply = Cmd(kWont, kEcho),
       .option = kEcho, .door_side = true, .in_effect = false},
      {.name = "the client offers to echo: refused",
       .opened = false, .client = Cmd(kWill, kEcho), .reply = Cmd(kDont, kEcho),
       .option = kEcho, .door_side = false, .in_effect = false},
      {.name = "timing mark is not done",
       .opened = true, .client = Cmd(kDo, 6), .reply = Cmd(kWont, 6),
       .option = 6, .door_side = true, .in_effect = false},
      {.name = "linemode is refused",
       .opened = true, .client = Cmd(kWill, kLinemode), .reply = Cmd(kDont, kLinemode),
       .option = kLinemode, .door_side = false, .in_effect = false},
      {.name = "a refusal of something never agreed is not answered",
       .opened = true, .client = Cmd(kWont, 200) + Cmd(kDont, 200), .reply = "",
       .option = 200, .door_side = true, .in_effect = false},
      {.name = "the client agrees to binary input",
       .opened = true, .client = Cmd(kWill, kBinary), .reply = "",
       .option = kBinary, .door_side = false, .in_effect = true},
      {.name = "an offered terminal type is asked for",
       .opened = false, .client = Cmd(kWill, kTerminalType),
       .reply = Cmd(kDo, kTerminalType) + kTtypeSend,
       .option = kTerminalType, .door_side = false, .in_effect = true},
      {.name = "an accepted terminal type is asked for without another DO",
       .opened = true, .client = Cmd(kWill, kTerminalType), .reply = kTtypeSend,
       .option = kTerminalType, .door_side = false, .in_effect = true},
      {.name = "the client will not say its window size",
       .opened = true, .client = Cmd(kWont, kWindowSize), .reply = "",
       .option = kWindowSize, .door_side = false, .in_effect = false},
      {.name = "the client stops suppressing go-ahead",
       .opened = true, .client = Cmd(kWill, kSuppressGoAhead) + Cmd(kWont, kSuppressGoAhead),
       .reply = Cmd(kDont, kSuppressGoAhead),
       .option = kSuppressGoAhead, .door_side = false, .in_effect = false},
  };
  for (const NegotiationCase& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec(true);
    if (c.opened) codec.Open();
    Fed fed = FeedAll(codec, c.client);
    EXPECT_EQ(fed.reply, c.reply);
    EXPECT_EQ(fed.data, "");
    EXPECT_EQ(c.door_side ? codec.DoorOption(c.option) : codec.ClientOption(c.option), c.in_effect);
  }
}

struct DataCase {
  const char* name;
  std::string in;
  std::string data;
  bool client_binary = false;
};

TEST(TelnetTest, CommandsAndSubnegotiationsNeverReachTheData) {
  const DataCase cases[] = {
      {.name = "plain text", .in = "T\r\n", .data = "T\r\n"},
      {.name = "a doubled 0xFF is one data byte", .in = "a\xFF\xFF" "b", .data = "a\xFF" "b"},
      {.name = "commands between letters",
       .in = "a\xFF\xF1" "b\xFF\xF2\xFF\xF9" "c\xFF\xF4", .data = "abc"},
      {.name = "option replies in the middle of a key",
       .in = "1" + Cmd(kDo, kEcho) + Cmd(kDo, kSuppressGoAhead) + "2", .data = "12"},
      {.name = "a subnegotiation with 0xFF inside",
       .in = "x" + Sub({kWindowSize, 0, '\xFF', '\xFF', 0, 24}) + "y", .data = "xy"},
      {.name = "CR NUL is a bare CR", .in = "5\r\0"s "6", .data = "5\r6"},
      {.name = "in binary a NUL after CR is data",
       .in = "5\r\0"s, .data = "5\r\0"s, .client_binary = true},
      // The input layer takes such a NUL as the second byte of an Enter.
      {.name = "a command between CR and NUL", .in = "\r\xFF\xF1\0"s, .data = "\r\0"s},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec(true);
    codec.Open();
    if (c.client_binary) FeedAll(codec, Cmd(kWill, kBinary));
    Fed fed;
    for (char byte : c.in) codec.Feed(static_cast<uint8_t>(byte), fed.data, fed.reply);
    EXPECT_EQ(fed.data, c.data);
  }
}

TEST(TelnetTest, LearnsTheTerminalTypeAndWindowSize) {
  TelnetCodec codec(true);
  codec.Open();
  FeedAll(codec, Cmd(kWill, kTerminalType) + Cmd(kWill, kWindowSize));
  FeedAll(codec, Sub(std::string{static_cast<char>(kTerminalType), static_cast<char>(kIs)} +
                     "XTERM-256COLOR"));
  FeedAll(codec, Sub({kWindowSize, 0, '\xFF', '\xFF', 0, 24}));
  EXPECT_EQ(codec.terminal_type(), "XTERM-256COLOR");
  EXPECT_EQ(codec.columns(), 255);
  EXPECT_EQ(codec.rows(), 24);

  // A window size of the wrong length and an overlong subnegotiation
  // change nothing and hold no more than the bound.
  FeedAll(codec, Sub({kWindowSize, 0, 80}));
  std::string flood(2 * TelnetCodec::kMaxSubnegotiation, 'A');
  Fed fed = FeedAll(codec, "\xFF\xFA\x18\x00" + flood);
  EXPECT_LE(codec.held(), TelnetCodec::kMaxSubnegotiation);
  fed = FeedAll(codec, "\xFF\xF0ok");
  EXPECT_EQ(fed.data, "ok");
  EXPECT_EQ(codec.terminal_type(), "XTERM-256COLOR");
  EXPECT_EQ(codec.columns(), 255);
}

// The client's environment (NEW-ENVIRON): asked for once the client
// agrees; a locale variable whose value names UTF-8 is kept as evidence,
// other variables and a terminal type are not.
TEST(TelnetTest, AnEnvironmentNamingUtf8IsKeptAsEvidence) {
  {
    TelnetCodec codec(true);
    codec.Open();
    Fed fed = FeedAll(codec, Cmd(kWill, kNewEnviron));
    EXPECT_EQ(fed.reply, Sub({static_cast<char>(kNewEnviron), static_cast<char>(kSend)}));
  }
  const std::string is = {static_cast<char>(kNewEnviron), static_cast<char>(kIs)};
  const std::string info = {static_cast<char>(kNewEnviron), static_cast<char>(kInfo)};
  const std::string var(1, static_cast<char>(kVar)), uservar(1, static_cast<char>(kUserVar)),
      value(1, static_cast<char>(kValue)), esc(1, static_cast<char>(kEsc));
  const struct {
    const char* name;
    std::string body;
    std::string evidence;
  } cases[] = {
      {"LANG as a user variable", is + var + "USER" + value + "guest" + uservar + "LANG" + value +
                                      "C.UTF-8",
       "LANG=C.UTF-8"},
      {"LC_ALL, spelt utf8", is + var + "LC_ALL" + value + "en_US.utf8", "LC_ALL=en_US.utf8"},
      {"a later INFO", info + uservar + "LC_CTYPE" + value + "de_DE.UTF-8", "LC_CTYPE=de_DE.UTF-8"},
      {"an escaped byte in the value", is + var + "LANG" + value + "C" + esc + "\x01.UTF-8",
       "LANG=C?.UTF-8"},
      {"a locale without UTF-8", is + var + "LANG" + value + "C", ""},
      {"UTF-8 in a variable that is no locale", is + var + "DISPLAY" + value + "UTF-8:0", ""},
      {"a name without a value", is + var + "LANG", ""},
      {"a SEND from the client", std::string{static_cast<char>(kNewEnviron),
                                             static_cast<char>(kSend)} + var + "LANG",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec(true);
    codec.Open();
    FeedAll(codec, Cmd(kWill, kNewEnviron));
    FeedAll(codec, Sub(std::string{static_cast<char>(kTerminalType), static_cast<char>(kIs)} +
                       "XTERM-256COLOR"));
    Fed fed = FeedAll(codec, Sub(c.body));
    EXPECT_EQ(fed.data, "");
    EXPECT_EQ(codec.utf8_environ(), c.evidence);
  }
}

// Interrupt, break and are-you-there ask for nothing the caller would see:
// no data, no answer, and a passive codec stays silent.
TEST(TelnetTest, InterruptBreakAndAreYouThereDoNothing) {
  for (bool active : {true, false}) {
    TelnetCodec codec(active);
    codec.Open();
    Fed fed = FeedAll(codec, "a\xFF\xF4" "b\xFF\xF3" "c\xFF\xF6" "d");
    EXPECT_EQ(fed.data, "abcd");
    EXPECT_EQ(fed.reply, "");
    EXPECT_EQ(codec.active(), active);
  }
}

TEST(TelnetTest, AnUnterminatedSubnegotiationEndsAtTheNextCommand) {
  TelnetCodec codec(true);
  codec.Open();
  Fed fed = FeedAll(codec, "\xFF\xFA\x1F\x00\x50" + Cmd(kDo, 6) + "k");
  EXPECT_EQ(fed.reply, Cmd(kWont, 6));
  EXPECT_EQ(fed.data, "k");
  EXPECT_EQ(codec.columns(), 0);
}

TEST(TelnetTest, APassiveCodecWakesAtTheClientsFirstNegotiation) {
  TelnetCodec codec(false);
  std::string out;
  codec.Escape("\xFF\r", out);
  EXPECT_EQ(out, "\xFF\r");  // not telnet yet: the door's bytes go as they are

  Fed fed = FeedAll(codec, "a\xFF\xF1" "b");
  EXPECT_EQ(fed.data, "ab");
  EXPECT_EQ(fed.reply, "");
  EXPECT_FALSE(codec.active());

  fed = FeedAll(codec, Cmd(kDo, kEcho));
  EXPECT_TRUE(codec.active());
  TelnetCodec fresh(true);
  EXPECT_EQ(fed.reply, fresh.Open());  // the offers; the DO answered the first of them
  EXPECT_TRUE(codec.DoorOption(kEcho));
  out.clear();
  codec.Escape("\xFF", out);
  EXPECT_EQ(out, "\xFF\xFF");
}

TEST(TelnetTest, TheDoorsOutputIsEscaped) {
  TelnetCodec codec(true);
  codec.Open();
  std::string out;
  codec.Escape("\xFF\n\rA\r\n\r", out);
  EXPECT_EQ(out, std::string("\xFF\xFF\n\r\0A\r\n\r\0", 10));  // NVT: a bare CR is CR NUL
  FeedAll(codec, Cmd(kDo, kBinary));
  out.clear();
  codec.Escape("\xFF\n\rA", out);
  EXPECT_EQ(out, "\xFF\xFF\n\rA");
}

// A client's answers to the door's commands: a refuser declines every
// offer and request; a contrary client also answers every refusal with an
// offer of its own, forever.
std::string Answer(std::string_view door, bool contrary) {
  std::string out;
  for (size_t i = 0; i < door.size();) {
    if (i + 2 >= door.size() || static_cast<uint8_t>(door[i]) != kIac) {
      ++i;
      continue;
    }
    const uint8_t verb = static_cast<uint8_t>(door[i + 1]);
    const uint8_t option = static_cast<uint8_t>(door[i + 2]);
    switch (verb) {
      case kWill: out += Cmd(kDont, option) + (contrary ? Cmd(kWill, option) : ""); break;
      case kWont: if (contrary) out += Cmd(kDo, option); break;
      case kDo: out += Cmd(kWont, option) + (contrary ? Cmd(kDo, option) : ""); break;
      case kDont: if (contrary) out += Cmd(kWill, option); break;
      default: ++i; continue;
    }
    i += 3;
  }
  return out;
}

TEST(TelnetTest, RefusalsEndTheNegotiationAndNothingIsAmplified) {
  TelnetCodec refused(true);
  std::string door = refused.Open();
  Fed fed = FeedAll(refused, Answer(door, false));
  EXPECT_EQ(fed.reply, "");
  EXPECT_FALSE(refused.DoorOption(kEcho) || refused.ClientOption(kBinary));

  TelnetCodec codec(true);
  door = codec.Open();
  for (int round = 0; round < 20; ++round) {
    std::string client = Answer(door, true);
    door = FeedAll(codec, client).reply;
    ASSERT_LE(door.size(), client.size()) << "round " << round;
  }
}

TEST(TelnetTest, TwoDoorsNegotiatingWithEachOtherSettle) {
  TelnetCodec a(true);
  TelnetCodec b(true);
  std::string to_b = a.Open();
  std::string to_a = b.Open();
  int rounds = 0;
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    Fed at_b = FeedAll(b, to_b);
    Fed at_a = FeedAll(a, to_a);
    to_b = at_a.reply;
    to_a = at_b.reply;
    ++rounds;
  }
  EXPECT_TRUE(to_a.empty() && to_b.empty());
  EXPECT_TRUE(a.DoorOption(kBinary) && a.ClientOption(kBinary));
  EXPECT_FALSE(a.ClientOption(kEcho));  // each refuses the other's echo
}

// Random bytes, fed in random pieces: nothing crashes, the data never grows,
// the held subnegotiation stays bounded, and every answer is a whole
// command the door may send.
TEST(TelnetTest, RandomBytesKeepTheInvariants) {
  std::mt19937 random(1143);
  for (int round = 0; round < 2000; ++round) {
    TelnetCodec codec(round % 2 == 0);
    codec.Open();
    std::string in(random() % 300, '\0');
    // Telnet's own bytes are made common so that commands are exercised.
    for (char& c : in) c = static_cast<char>(random() % 4 == 0 ? 240 + random() % 16 : random() % 256);
    Fed fed;
    for (char c : in) {
      codec.Feed(static_cast<uint8_t>(c), fed.data, fed.reply);
      ASSERT_LE(codec.held(), TelnetCodec::kMaxSubnegotiation);
    }
    EXPECT_LE(fed.data.size(), in.size());
    EXPECT_LE(codec.terminal_type().size(), TelnetCodec::kMaxTerminalType);
    EXPECT_LE(fed.reply.size(), 9 * in.size() + 24);
  }
}

// Random data and random commands woven together as a client would send
// them: the door gets exactly the data back, binary or not.
TEST(TelnetTest, DataWovenWithCommandsComesOutWhole) {
  std::mt19937 random(854);
  for (int round = 0; round < 1000; ++round) {
    const bool binary = round % 2 == 1;
    TelnetCodec client(true);  // its Escape plays the client's encoder
    TelnetCodec door(true);
    door.Open();
    if (binary) {
      FeedAll(client, Cmd(kDo, kBinary));
      FeedAll(door, Cmd(kWill, kBinary));
    }
    std::string data;
    std::string wire;
    for (int piece = 0; piece < 20; ++piece) {
      std::string chunk(random() % 12, '\0');
      for (char& c : chunk) {
        const int pick = static_cast<int>(random() % 8);
        c = static_cast<char>(pick == 0 ? 255 : pick == 1 ? 13 : pick == 2 ? 0 : random() % 256);
      }
      data += chunk;
      client.Escape(chunk, wire);
      switch (random() % 4) {
        case 0:  // any option but binary, which would change what CR NUL means
          wire += Cmd(static_cast<uint8_t>(kWill + random() % 4), static_cast<uint8_t>(1 + random() % 255));
          break;
        case 1: wire += "\xFF\xF1"; break;
        case 2: {
          std::string body(random() % 80, '\0');
          for (char& c : body) c = static_cast<char>(random() % 256);
          std::string escaped;
          client.Escape(body, escaped);  // its 0xFF doubled
          wire += Sub(std::string(1, static_cast<char>(kTerminalType)) + escaped);
          break;
        }
        default: break;
      }
    }
    Fed fed = FeedAll(door, wire);
    ASSERT_EQ(fed.data, data) << "round " << round;
  }
}

}  // namespace
}  // namespace kavro
