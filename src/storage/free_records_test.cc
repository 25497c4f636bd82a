// A record the sysop removed keeps its place with the free mark in its
// name: no caller's or group's name ever matches it, and the next new
// record takes the first one before the file grows, so no other record
// moves.
#include <gtest/gtest.h>

#include <string>

#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "storage/group_codec.h"
#include "storage/group_file.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

std::string AccountBytes(const AccountRecord& record) {
  uint8_t encoded[kAccountRecordSize];
  EncodeAccount(record, encoded);
  return std::string(reinterpret_cast<char*>(encoded), sizeof encoded);
}
std::string Named(const std::string& name, int32_t minutes) {
  AccountRecord r;
  r.Name = name;
  r.Minutes = minutes;
  return AccountBytes(r);
}
std::string FreeAccount() {
  AccountRecord r;
  r.Free = true;
  return AccountBytes(r);
}

std::string GroupBytes(const GroupRecord& record) {
  uint8_t encoded[kGroupRecordSize];
  EncodeGroup(record, encoded);
  return std::string(reinterpret_cast<char*>(encoded), sizeof encoded);
}
std::string Group(const std::string& name, int32_t minutes) {
  GroupRecord g;
  g.Name = name;
  g.Minutes = minutes;
  return GroupBytes(g);
}
std::string FreeGroup() {
  GroupRecord g;
  g.Free = true;
  return GroupBytes(g);
}

TEST(FreeRecords, TheMarkIsALengthOfFFhAndZerosAndMatchesNoName) {
  const std::string free = FreeAccount();
  ASSERT_EQ(free.size(), kAccountRecordSize);
  EXPECT_EQ(static_cast<uint8_t>(free[0]), 0xFF);
  EXPECT_EQ(free.substr(1), std::string(kAccountRecordSize - 1, '\0'));
  const auto* bytes = reinterpret_cast<const uint8_t*>(free.data());
  EXPECT_TRUE(IsFreeAccount(bytes));
  EXPECT_TRUE(DecodeAccount(bytes).Free);
  // A length byte above 36 reads as the whole field, so without the mark
  // this record would be the name of 36 zero bytes.
  EXPECT_FALSE(AccountNameIs(bytes, std::string(36, '\0')));
  EXPECT_FALSE(AccountNameIs(bytes, ""));
  const std::string used = Named("ALICE", 3);
  EXPECT_FALSE(IsFreeAccount(reinterpret_cast<const uint8_t*>(used.data())));

  const std::string group = FreeGroup();
  const auto* gbytes = reinterpret_cast<const uint8_t*>(group.data());
  EXPECT_TRUE(IsFreeGroup(gbytes));
  EXPECT_TRUE(DecodeGroup(gbytes).Free);
  EXPECT_FALSE(GroupNameIs(gbytes, std::string(14, '\0')));
}

TEST(FreeRecords, ANewAccountTakesTheFirstFreeRecordAndNoOtherMoves) {
  TempDir dir;
  FakeClock clock;
  const std::string before = Named("ALICE", 1) + FreeAccount() + Named("BOB", 2) + FreeAccount();
  dir.Write("KAVRO.USR", before);
  Account carol;
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "CAROL", clock, carol).status, AccountStatus::kCreated);
  EXPECT_EQ(carol.index, 1);
  Account dave;
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "DAVE", clock, dave).status, AccountStatus::kCreated);
  EXPECT_EQ(dave.index, 3);
  Account erin;
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "ERIN", clock, erin).status, AccountStatus::kCreated);
  EXPECT_EQ(erin.index, 4);  // none free: appended
  const std::string after = dir.Read("KAVRO.USR");
  ASSERT_EQ(after.size(), 5 * kAccountRecordSize);
  EXPECT_EQ(after.substr(0, kAccountRecordSize), before.substr(0, kAccountRecordSize));
  EXPECT_EQ(after.substr(2 * kAccountRecordSize, kAccountRecordSize),
            before.substr(2 * kAccountRecordSize, kAccountRecordSize));
  // And the accounts are found where they were made.
  Account again;
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "DAVE", clock, again).status, AccountStatus::kFound);
  EXPECT_EQ(again.index, 3);
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "BOB", clock, again).status, AccountStatus::kFound);
  EXPECT_EQ(again.index, 2);
}

TEST(FreeRecords, AFreeRecordBeforeACallersOwnIsPassedBy) {
  TempDir dir;
  FakeClock clock;
  dir.Write("KAVRO.USR", FreeAccount() + Named("BOB", 2));
  Account bob;
  ASSERT_EQ(OpenAccount(dir.File("KAVRO.USR"), "BOB", clock, bob).status, AccountStatus::kFound);
  EXPECT_EQ(bob.index, 1);
  EXPECT_EQ(bob.record.Minutes, 2);
}

TEST(FreeRecords, ANewGroupTakesTheFirstFreeRecord) {
  TempDir dir;
  FakeClock clock;
  dir.Write("KAVRO.GRP", Group("ALPHA", 5) + FreeGroup() + Group("BETA", 6));
  GroupRecord gamma;
  gamma.Name = "GAMMA";
  const GroupFound found = FindGroup(dir.File("KAVRO.GRP"), "GAMMA", clock);
  ASSERT_EQ(found.error, 0);
  EXPECT_EQ(found.index, -1);
  const GroupCreated made = CreateGroup(dir.File("KAVRO.GRP"), gamma, found.records, clock);
  ASSERT_EQ(made.error, 0);
  EXPECT_TRUE(made.created);
  EXPECT_EQ(made.index, 1);
  const std::string after = dir.Read("KAVRO.GRP");
  ASSERT_EQ(after.size(), 3 * kGroupRecordSize);
  EXPECT_EQ(FindGroup(dir.File("KAVRO.GRP"), "BETA", clock).index, 2);
  EXPECT_EQ(FindGroup(dir.File("KAVRO.GRP"), "GAMMA", clock).index, 1);
  // The same name made again is the group there, not a second one.
  const GroupCreated twice = CreateGroup(dir.File("KAVRO.GRP"), gamma, 0, clock);
  EXPECT_FALSE(twice.created);
  EXPECT_EQ(twice.index, 1);
}

}  // namespace
}  // namespace kavro
