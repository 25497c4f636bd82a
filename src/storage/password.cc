// Where each part of a digest lives. Password field (11 bytes): FFh marker,
// format 1, passes (32-bit little-endian), memory in KiB (32-bit), the
// libsodium algorithm number. Reserved bytes: 16 of salt, 32 of digest, the
// rest zero. Every buffer that held a typed password is wiped.
//
// libsodium is loaded at the first password checked or set, not at start:
// most visits never type one, and a library mapped is resident pages on
// every node. Its header gives the constants and the functions' types; the
// functions come from the library loaded. A library that cannot be loaded
// makes every check fail and every digest impossible: no access, never open.
#include "storage/password.h"
#include "util/lazy_library.h"
#include "util/little_endian.h"
#include "util/wipe.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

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

enum SodiumSymbol : std::size_t { kInit, kPwhash, kMemcmp, kRandom };

std::unique_ptr<LazyLibrary> MakeSodium(const char* file) {
  return std::make_unique<LazyLibrary>(
      file,
      std::vector<const char*>{"sodium_init", "crypto_pwhash", "sodium_memcmp", "randombytes_buf"});
}

std::unique_ptr<LazyLibrary>& Sodium() {
  static std::unique_ptr<LazyLibrary> library = MakeSodium(kPasswordLibrary);
  return library;
}

template <typename Function>
Function* Call(Function*, SodiumSymbol which) {
  return reinterpret_cast<Function*>(Sodium()->Symbol(which));
}

// sodium_init is safe from any thread and answers at once after its first
// call (1: already done).
bool SodiumReady() { return Sodium()->Load() && Call(&sodium_init, kInit)() >= 0; }

int Memcmp(const void* a, const void* b, std::size_t size) {
  return Call(&sodium_memcmp, kMemcmp)(a, b, size);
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
  static const char kNothing[1] = {0};
  const char* text = password.empty() ? kNothing : password.data();
  return Call(&crypto_pwhash, kPwhash)(out, kDigestSize, text, password.size(), salt, cost.passes,
                                       std::size_t{cost.memory_kib} * 1024,
                                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool ClearTextMatches(const GroupRecord& group, std::string_view typed) {
  std::array<uint8_t, kGroupPasswordLength> stored{};
  std::array<uint8_t, kGroupPasswordLength> given{};
  const std::size_t length = group.Password[0];
  std::memcpy(stored.data(), group.Password.data() + 1, length);
  const bool fits = typed.size() <= kGroupPasswordLength;
  std::memcpy(given.data(), typed.data(), std::min(typed.size(), kGroupPasswordLength));
  const bool same = SodiumReady() && Memcmp(stored.data(), given.data(), stored.size()) == 0;
  Wipe(stored.data(), stored.size());
  Wipe(given.data(), given.size());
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

bool SetPassword(GroupRecord& group, std::string_view password, PasswordCost cost) {
  if (password.size() > kGroupPasswordLength || !SodiumReady()) return false;
  cost = BoundedCost(cost);
  uint8_t salt[kSaltSize];
  uint8_t digest[kDigestSize];
  Call(&randombytes_buf, kRandom)(salt, sizeof salt);
  if (!Digest(password, salt, cost, digest)) return false;
  group.Password.fill(0);
  group.Password[0] = kDigestMarker;
  group.Password[kFormatAt] = kFormat;
  Put32(group.Password.data() + kPassesAt, cost.passes);
  Put32(group.Password.data() + kMemoryAt, cost.memory_kib);
  group.Password[kAlgorithmAt] = crypto_pwhash_ALG_ARGON2ID13;
  group.Reserved.fill(0);
  std::memcpy(group.Reserved.data() + kSaltAt, salt, sizeof salt);
  std::memcpy(group.Reserved.data() + kDigestAt, digest, sizeof digest);
  Wipe(digest, sizeof digest);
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
  if (typed.size() > kGroupPasswordLength) return false;
  uint8_t digest[kDigestSize];
  if (!Digest(typed, group.Reserved.data() + kSaltAt, StoredCost(group), digest)) return false;
  const bool same = Memcmp(digest, group.Reserved.data() + kDigestAt, kDigestSize) == 0;
  Wipe(digest, sizeof digest);
  return same;
}

std::string PasswordLibraryFault() {
  LazyLibrary& library = *Sodium();
  if (!library.Load()) return library.Error();
  if (!SodiumReady()) return library.File() + " would not start (sodium_init failed)";
  return "";
}

void UsePasswordLibraryForTesting(const char* file) { Sodium() = MakeSodium(file); }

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
