// Group passwords: digests that open with their password only, a clear-text
// record from another program, the empty password, raised costs, and
// records no password may open.
#include "storage/password.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/group_codec.h"

namespace kavro {
namespace {

// Puts group records through setting, matching and rehashing, and checks which typed text opens
// them. The first byte of Password steers the form: 0 to 10 is the length of a clear text, 0xFF
// introduces a digest, and 11 or 200 makes the record unreadable. For a digest, Reserved holds the
// salt and the hash. The tests work on records in memory, but they share one password library,
// which the last test swaps and must put back.
std::string Bytes(const GroupRecord& group) {
  uint8_t bytes[kGroupRecordSize];
  EncodeGroup(group, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// Lays out the length byte and characters by hand, as SetPassword would store a digest instead.
// The copy has no bound of its own, so callers must stay within the field's ten characters.
GroupRecord ClearText(const std::string& password) {
  GroupRecord group;
  group.Name = "ALPHA";
  group.Password[0] = static_cast<uint8_t>(password.size());
  std::copy(password.begin(), password.end(), group.Password.begin() + 1);
  return group;
}

TEST(PasswordTest, DigestOpensWithItsPasswordOnlyAndHoldsNoClearText) {
  GroupRecord group;
  group.Name = "ALPHA";
  ASSERT_TRUE(SetPassword(group, "TOPSECRET1", kMinimumPasswordCost));
  EXPECT_EQ(FormOf(group), PasswordForm::kDigest);
  // 0xFF cannot be mistaken for a clear-text length, which ends at 10.
  EXPECT_EQ(group.Password[0], 0xFF);
  EXPECT_EQ(Bytes(group).find("TOPSECRET1"), std::string::npos);
  EXPECT_TRUE(PasswordMatches(group, "TOPSECRET1"));
  // The near misses cover a prefix, a changed last character, other case and nothing typed. The
  // last is eleven characters long, so cutting the typed text to ten before comparing would
  // wrongly open the record.
  for (const char* wrong : {"TOPSECRET", "TOPSECRET2", "topsecret1", "", "TOPSECRET1X"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(PasswordMatches(group, wrong));
  }
  EXPECT_FALSE(NeedsRehash(group, kMinimumPasswordCost));
}

TEST(PasswordTest, EveryDigestHasItsOwnSalt) {
  GroupRecord a, b;
  ASSERT_TRUE(SetPassword(a, "SAME", kMinimumPasswordCost));
  ASSERT_TRUE(SetPassword(b, "SAME", kMinimumPasswordCost));
  // With equal passwords and equal costs, only the salt can make these bytes differ.
  EXPECT_NE(a.Reserved, b.Reserved);
  EXPECT_TRUE(PasswordMatches(b, "SAME"));
}

TEST(PasswordTest, TheEmptyPasswordIsHashedAndOpensOnlyWithNothingTyped) {
  GroupRecord group;
  ASSERT_TRUE(SetPassword(group, "", kMinimumPasswordCost));
  EXPECT_EQ(FormOf(group), PasswordForm::kDigest);
  EXPECT_TRUE(PasswordMatches(group, ""));
  EXPECT_FALSE(PasswordMatches(group, "A"));
}

TEST(PasswordTest, ClearTextRecordOpensWithThatTextAndAsksToBeHashed) {
  struct Case {
    std::string stored, typed;
    bool opens;
  } cases[] = {
      {.stored = "SECRET", .typed = "SECRET", .opens = true},
      {.stored = "SECRET", .typed = "SECRE", .opens = false},
      {.stored = "SECRET", .typed = "SECRETS", .opens = false},
      {.stored = "", .typed = "", .opens = true},
      {.stored = "", .typed = "A", .opens = false},
      {.stored = "ABCDEFGHIJ", .typed = "ABCDEFGHIJ", .opens = true},
      {.stored = "ABCDEFGHIJ", .typed = "ABCDEFGHIJK", .opens = false},
  };
  // The ten-character password fills the field, so the eleven-character attempt must fail on its
  // length rather than match on the stored part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + "/" + c.typed);
    GroupRecord group = ClearText(c.stored);
    EXPECT_EQ(FormOf(group), PasswordForm::kClearText);
    EXPECT_EQ(PasswordMatches(group, c.typed), c.opens);
    EXPECT_TRUE(NeedsRehash(group, kMinimumPasswordCost));
  }
  // Bytes past the length carry no meaning.
  GroupRecord group = ClearText("AB");
  // Index 3 is the first byte after "AB": the field now reads 2, A, B, C, and the length of 2
  // still ends the text before the C.
  group.Password[3] = 'C';
  EXPECT_TRUE(PasswordMatches(group, "AB"));
  EXPECT_FALSE(PasswordMatches(group, "ABC"));
}

TEST(PasswordTest, RaisedCostsKeepOlderDigestsReadableAndAskForARehash) {
  GroupRecord group;
  ASSERT_TRUE(SetPassword(group, "OLDCOST", kMinimumPasswordCost));
  PasswordCost raised{3, 24 * 1024};
  // Matching takes no cost argument: the digest is checked at the cost stored in its own record,
  // so raising the setting locks nobody out.
  EXPECT_TRUE(PasswordMatches(group, "OLDCOST"));
  EXPECT_TRUE(NeedsRehash(group, raised));
  ASSERT_TRUE(SetPassword(group, "OLDCOST", raised));
  EXPECT_FALSE(NeedsRehash(group, raised));
  // Lowering the configured cost again does not weaken a stored digest.
  EXPECT_FALSE(NeedsRehash(group, kMinimumPasswordCost));
  EXPECT_TRUE(PasswordMatches(group, "OLDCOST"));
}

TEST(PasswordTest, CostsAreHeldBetweenTheFloorAndTheCeiling) {
  // Both values are below the floor and each is lifted separately: 1 pass becomes 2, and 1024 KiB
  // becomes 19456.
  PasswordCost low = BoundedCost({1, 1024});
  EXPECT_EQ(low.passes, 2u);
  EXPECT_EQ(low.memory_kib, 19u * 1024);
  PasswordCost high = BoundedCost({1000, 0xFFFFFFFF});
  EXPECT_EQ(high.passes, kMaximumPasswordCost.passes);
  EXPECT_EQ(high.memory_kib, kMaximumPasswordCost.memory_kib);
}

TEST(PasswordTest, DamagedOrHostileRecordsOpenWithNoPassword) {
  GroupRecord good;
  // The empty password is used so that a damaged record falling back to "no password set" would
  // open and be caught.
  ASSERT_TRUE(SetPassword(good, "", kMinimumPasswordCost));
  struct Case {
    const char* what;
    std::size_t at;
    uint8_t value;
  } cases[] = {
      {.what = "length 11", .at = 0, .value = 11},
      {.what = "length 200", .at = 0, .value = 200},
      {.what = "unknown format", .at = 1, .value = 2},
      {.what = "passes past the ceiling", .at = 5, .value = 0x10},
      {.what = "memory past the ceiling", .at = 9, .value = 0x10},
      {.what = "no passes", .at = 2, .value = 0},
      {.what = "another algorithm", .at = 10, .value = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one damaged byte from hiding the effect of the next.
    GroupRecord group = good;
    group.Password[c.at] = c.value;
    EXPECT_EQ(FormOf(group), PasswordForm::kUnreadable);
    EXPECT_FALSE(PasswordMatches(group, ""));
    // Unlike clear text, an unreadable record does not ask for a rehash, since no typed password
    // can be confirmed against it.
    EXPECT_FALSE(NeedsRehash(group, kMinimumPasswordCost));
  }
  // A changed salt or digest no longer opens.
  GroupRecord salted = good;
  salted.Reserved[0] ^= 1;
  EXPECT_FALSE(PasswordMatches(salted, ""));
  GroupRecord digested = good;
  digested.Reserved[40] ^= 1;
  EXPECT_FALSE(PasswordMatches(digested, ""));
}

TEST(PasswordTest, OverlongPasswordsAreNotStored) {
  GroupRecord group = ClearText("KEPT");
  // Eleven characters are one too many, and the refusal must leave the old password working.
  EXPECT_FALSE(SetPassword(group, "ELEVENCHARS", kMinimumPasswordCost));
  EXPECT_TRUE(PasswordMatches(group, "KEPT"));
}

// Without its library a node opens no group, clear text or digest, sets no
// password, and says which library is missing; the library back, the same
// records open again.
TEST(PasswordTest, WithoutTheLibraryNothingOpensAndTheFaultIsNamed) {
  GroupRecord digest;
  digest.Name = "ALPHA";
  ASSERT_TRUE(SetPassword(digest, "TOPSECRET1", kMinimumPasswordCost));
  const GroupRecord clear = ClearText("OPENUP");
  EXPECT_EQ(PasswordLibraryFault(), "");

  UsePasswordLibraryForTesting("libkavro-no-sodium.so.0");
  const std::string fault = PasswordLibraryFault();
  // Only the start of the message is compared, because the loader's own reason follows it.
  EXPECT_EQ(fault.rfind("cannot load libkavro-no-sodium.so.0: ", 0), 0u) << fault;
  EXPECT_FALSE(PasswordMatches(digest, "TOPSECRET1"));
  EXPECT_FALSE(PasswordMatches(clear, "OPENUP"));
  GroupRecord unset = clear;
  EXPECT_FALSE(SetPassword(unset, "NEWONE", kMinimumPasswordCost));
  EXPECT_EQ(Bytes(unset), Bytes(clear));

  // The checks since the swap are EXPECTs, which carry on after a failure, so this restore is
  // reached. An ASSERT among them could return early and leave later tests in the process without
  // the library.
  UsePasswordLibraryForTesting(kPasswordLibrary);
  EXPECT_EQ(PasswordLibraryFault(), "");
  EXPECT_TRUE(PasswordMatches(digest, "TOPSECRET1"));
  EXPECT_TRUE(PasswordMatches(clear, "OPENUP"));
}

}  // namespace
}  // namespace kavro
