// The BBS's scheduled events and the emergency withdrawal end to end: a
// caller whose time runs out at the menu takes minutes from the account and
// goes on, and an SFEVENTS.DAT in the BBS's directory limits what is offered
// and what a time withdrawal may take.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

// A whole number of seconds as the BBS's 6-byte real: exponent biased by
// 129, then the 39 bits after the leading 1, least significant byte first.
std::string Real6(uint32_t value) {
  if (value == 0) return std::string(6, '\0');
  int exponent = 31;
  while (!(value >> exponent)) --exponent;
  const uint64_t mantissa = (static_cast<uint64_t>(value) - (uint64_t{1} << exponent))
                            << (39 - exponent);
  std::string r(1, static_cast<char>(exponent + 129));
  for (int i = 0; i < 5; ++i) r += static_cast<char>((mantissa >> (8 * i)) & 0xFF);
  return r;
}

// SFEVENTS.DAT with a timed event every day, `seconds` from now, between
// two records of other kinds that come sooner and must not count.
std::string EventsIn(int seconds) {
  auto record = [](uint8_t kind, uint32_t at) {
    return std::string(1, static_cast<char>(kind)) + '\0' + Real6(at % 86400) + '\x07';
  };
  const uint32_t now = static_cast<uint32_t>(SecondsOfDayNow());
  return record(1, now + 90) + record(2, now + seconds) + record(3, now + 120);
}

// The figure between `before` and `after` in what the caller received.
int NumberBetween(const std::string& text, const std::string& before, const std::string& after) {
  size_t at = text.find(before);
  if (at == std::string::npos) return -1;
  at += before.size();
  size_t end = text.find(after, at);
  if (end == std::string::npos) return -1;
  return std::stoi(text.substr(at, end - at));
}

class EmergencyTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  void SetUp() override {
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");
    bbs.Write("KAVRO.USR", Record("JOHN DOE", 25));
    lines[8] = bbs.path() + "/";  // the BBS's directory: EPATH and the usage log
  }
  // A door whose clock runs ten times fast, for a caller with a minute and
  // a half left: the time is low some three seconds after logon.
  std::unique_ptr<DoorProcess> StartLowOnTime() {
    lines[13] = "1";   // TimeLimitMinutes
    lines[15] = "30";  // ExtraSeconds
    bbs.WriteDoorFile(lines);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.faketime = "+0 x10";
    return std::make_unique<DoorProcess>(options);
  }
  // Answers the greeting, waits at the menu for the offer and takes it.
  static void TakeTheOffer(DoorProcess& door) {
    ASSERT_TRUE(door.Expect("[y/N]")) << door.received() << door.stderr_text();
    door.Type("n");
    // The first visit of the day offers the daily lotto.
    ASSERT_TRUE(door.Expect("Daily Lotto? ")) << door.received() << door.stderr_text();
    door.Type("n");
    ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
    ASSERT_TRUE(door.Expect("\x1b[1;31mEMERGENCY WITHDRAWL: \n\r\x1b[0;37m")) << door.received();
    ASSERT_TRUE(door.Expect(" minutes from your account? \x1b[1;37m [Y/n] ")) << door.received();
    door.Type("\r");
    // The interrupted prompt comes back and takes the caller's key.
    ASSERT_TRUE(door.Expect("Yes!\n\r[KAVRO] MAIN MENU >")) << door.received();
    door.Type("q");
  }
};

TEST_F(EmergencyTest, TimeRunningOutAtTheMenuIsToppedUpFromTheAccount) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  auto door = StartLowOnTime();
  TakeTheOffer(*door);
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  const std::string& got = door->received();
  EXPECT_NE(got.find("Do you wish to withdraw 10 minutes from your account? "), std::string::npos)
      << got;
  const int left = NumberBetween(got, "You have less than ", " seconds before logoff.\n\r");
  EXPECT_GE(left, 0) << got;
  EXPECT_LE(left, 60);
  EXPECT_EQ(got.find("There is a scheduled event in "), std::string::npos);
  EXPECT_EQ(got.find("Inactivity or No-Time Left"), std::string::npos);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "630");
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 15);
  const std::vector<std::string> log = bbs.ReadLines("CALLERS.TMP");
  // The caller's line, the console's, entered, the withdrawal, exited.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], std::string(10, ' ') + "\xDD" + "EM: Emergency Time Issued.");
}

TEST_F(EmergencyTest, TheNextEventLimitsTheEmergencyOffer) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  // Some six minutes from the moment the offer comes (the door's clock
  // races, so which whole minute is not certain).
  bbs.Write("SFEVENTS.DAT", EventsIn(7 * 60 + 15));
  auto door = StartLowOnTime();
  TakeTheOffer(*door);
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  const std::string& got = door->received();
  const int room = NumberBetween(got, "There is a scheduled event in ", " minutes.\n\r");
  EXPECT_GE(room, 5) << got;
  EXPECT_LE(room, 6) << got;
  EXPECT_EQ(NumberBetween(got, "Do you wish to withdraw ", " minutes from your account? "), room);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], std::to_string(30 + 60 * room));
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 25 - room);
}

TEST_F(EmergencyTest, ATimeWithdrawalStopsShortOfTheNextEvent) {
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 500));
  // Two hours and half a minute away: 120 whole minutes when the door looks.
  bbs.Write("sfevents.dat", EventsIn(2 * 3600 + 30));
  bbs.WriteDoorFile(lines);  // an hour's allowance
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  DoorProcess door(options);
  ASSERT_TRUE(door.Expect("[y/N]")) << door.received() << door.stderr_text();
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.Expect("Daily Lotto? ")) << door.received() << door.stderr_text();
  door.Type("n");
  ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
  door.Type("t");
  ASSERT_TRUE(door.Expect("(D)eposit or (W)ithdraw: "));
  door.Type("w");
  ASSERT_TRUE(door.Expect("There is a scheduled event in 120 minute(s)!\n\r")) << door.received();
  ASSERT_TRUE(door.Expect("Amount: "));
  const int available = NumberBetween(door.received(), "minute(s)!\n\rYou have ", " available.");
  EXPECT_GE(available, 60);  // what the hour left on the call leaves before the event
  EXPECT_LE(available, 61);
  door.Type(std::to_string(available + 1) + "\r");
  ASSERT_TRUE(door.Expect("More than available!"));
  ASSERT_TRUE(door.Expect("< ENTER >"));
  door.Type("\r");
  ASSERT_TRUE(door.Expect("MAIN MENU >"));
  door.Type("q");
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 500);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "0");
}

}  // namespace
}  // namespace kavro_e2e
