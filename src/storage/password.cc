// Where each part of a digest lives. Password field (11 bytes): FFh marker,
// format 1, passes (32-bit little-endian), memory in KiB (32-bit), the
// libsodium algorithm number. Reserved bytes: 16 of salt, 32 of digest, the
// rest zero. Every buffer that held a typed password is wiped.
#include "storage/password.h"
#include "util/little_endian.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kavro {
namespace {

constexpr uint8_t kDigestMarker = 0xFF;
constexpr uint8_t kFormat = 1;
constexpr std::size_t kFormatAt = 1;
// Passes fill bytes 2-5, memory bytes 6-9 and the algorithm byte 10, the last of the field. These
// offsets are the stored format: moving one makes the existing digests unreadable.
constexpr std::size_t kPassesAt = 2;
constexpr std::size_t kMemoryAt = 6;
constexpr std::size_t kAlgorithmAt = 10;
constexpr std::size_t kSaltAt = 0;
constexpr std::size_t kSaltSize = crypto_pwhash_SALTBYTES;
constexpr std::size_t kDigestAt = kSaltAt + kSaltSize;
constexpr std::size_t kDigestSize = 32;
// The salt takes reserved bytes 0-15 and the digest 16-47; this keeps the copies in SetPassword
// inside the array.
static_assert(kDigestAt + kDigestSize <= kGroupReservedSize);

void Put32(uint8_t* at, uint32_t value) { PutLe32(at, value); }
uint32_t Get32(const uint8_t* at) { return GetLe32(at); }

// sodium_init returns 1 when it had already run, so only a negative result is a failure. The
// static keeps the first answer for the life of the process, a failure included.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lower bounds here are the least Argon2 accepts, not the configured floor: a digest made
// below the floor still opens, and NeedsRehash then asks for a stronger one.
bool WithinCeiling(PasswordCost cost) {
  return cost.passes >= 1 && cost.passes <= kMaximumPasswordCost.passes && cost.memory_kib >= 8 &&
         cost.memory_kib <= kMaximumPasswordCost.memory_kib;
}

// These are raw numbers from the record; FormOf must have accepted them before they are used for
// hashing.
PasswordCost StoredCost(const GroupRecord& group) {
  return {Get32(group.Password.data() + kPassesAt), Get32(group.Password.data() + kMemoryAt)};
}

bool Digest(std::string_view password, const uint8_t* salt, PasswordCost cost, uint8_t* out) {
  if (!SodiumReady()) return false;
  // An empty view may carry a null pointer, so the empty password is hashed from this byte with
  // length 0.
  static const char kNothing[1] = {0};
  const char* text = password.empty() ? kNothing : password.data();
  return crypto_pwhash(out, kDigestSize, text, password.size(), salt, cost.passes,
                       std::size_t{cost.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Both texts are padded with zeros to the full ten bytes and compared whole, so the time does not
// tell where they differ. The padding hides the length, hence the separate length test: "AB" and
// "AB" plus a zero byte pad alike, but 2 is not 3.
bool ClearTextMatches(const GroupRecord& group, std::string_view typed) {
  std::array<uint8_t, kGroupPasswordLength> stored{};
  std::array<uint8_t, kGroupPasswordLength> given{};
  // At most 10, because PasswordMatches comes here only for kClearText; a larger value would
  // overrun both arrays.
  const std::size_t length = group.Password[0];
  std::memcpy(stored.data(), group.Password.data() + 1, length);
  const bool fits = typed.size() <= kGroupPasswordLength;
  // Eleven typed characters are cut to ten here and may then compare equal; fits turns them down.
  std::memcpy(given.data(), typed.data(), std::min(typed.size(), kGroupPasswordLength));
  const bool same = sodium_memcmp(stored.data(), given.data(), stored.size()) == 0;
  sodium_memzero(stored.data(), stored.size());
  sodium_memzero(given.data(), given.size());
  return same && fits && typed.size() == length;
}

}  // namespace

// Each value is clamped by itself: {1, 1024} becomes {2, 19456}.
PasswordCost BoundedCost(PasswordCost wanted) {
  return {std::clamp(wanted.passes, kMinimumPasswordCost.passes, kMaximumPasswordCost.passes),
          std::clamp(wanted.memory_kib, kMinimumPasswordCost.memory_kib,
                     kMaximumPasswordCost.memory_kib)};
}

// Byte 0 decides first: 0-10 is clear text, 11-254 is unreadable, and only FFh leads on to the
// other checks. The cost is checked here, before anyone spends it.
PasswordForm FormOf(const GroupRecord& group) {
  const uint8_t length = group.Password[0];
  if (length <= kGroupPasswordLength) return PasswordForm::kClearText;
  if (length != kDigestMarker || group.Password[kFormatAt] != kFormat ||
      group.Password[kAlgorithmAt] != crypto_pwhash_ALG_ARGON2ID13 ||
      !WithinCeiling(StoredCost(group))) {
    return PasswordForm::kUnreadable;
  }
  return PasswordForm::kDigest;
}

// The digest is computed into local buffers first and the record is touched only once that has
// succeeded. The clamped cost is the one stored, so FormOf accepts the result.
bool SetPassword(GroupRecord& group, std::string_view password, PasswordCost cost) {
  if (password.size() > kGroupPasswordLength || !SodiumReady()) return false;
  cost = BoundedCost(cost);
  uint8_t salt[kSaltSize];
  uint8_t digest[kDigestSize];
  randombytes_buf(salt, sizeof salt);
  if (!Digest(password, salt, cost, digest)) return false;
  group.Password.fill(0);
  group.Password[0] = kDigestMarker;
  group.Password[kFormatAt] = kFormat;
  Put32(group.Password.data() + kPassesAt, cost.passes);
  Put32(group.Password.data() + kMemoryAt, cost.memory_kib);
  group.Password[kAlgorithmAt] = crypto_pwhash_ALG_ARGON2ID13;
  // Whatever the reserved bytes held before is lost.
  group.Reserved.fill(0);
  std::memcpy(group.Reserved.data() + kSaltAt, salt, sizeof salt);
  std::memcpy(group.Reserved.data() + kDigestAt, digest, sizeof digest);
  sodium_memzero(digest, sizeof digest);
  return true;
}

bool PasswordMatches(const GroupRecord& group, std::string_view typed) {
  switch (FormOf(group)) {
    case PasswordForm::kClearText:
      return ClearTextMatches(group, typed);
    case PasswordForm::kUnreadable:
      return false;
    case PasswordForm::kDigest:
      break;
  }
  // SetPassword stores nothing longer than this, so no digest could match and the hash is spared.
  if (typed.size() > kGroupPasswordLength) return false;
  uint8_t digest[kDigestSize];
  // The record's own cost and salt are used, not the configured ones. A hash that fails for lack
  // of memory looks to the caller like a wrong password.
  if (!Digest(typed, group.Reserved.data() + kSaltAt, StoredCost(group), digest)) return false;
  const bool same = sodium_memcmp(digest, group.Reserved.data() + kDigestAt, kDigestSize) == 0;
  sodium_memzero(digest, sizeof digest);
  return same;
}

// An unreadable record answers false, as no typed password could be confirmed against it. For a
// digest, one value below the configured cost is enough: stored {2, 19456} against {3, 24576} asks
// for a rehash, the reverse does not.
bool NeedsRehash(const GroupRecord& group, PasswordCost cost) {
  if (FormOf(group) != PasswordForm::kDigest) return FormOf(group) == PasswordForm::kClearText;
  cost = BoundedCost(cost);
  PasswordCost stored = StoredCost(group);
  return stored.passes < cost.passes || stored.memory_kib < cost.memory_kib;
}

}  // namespace kavro
