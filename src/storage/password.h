// Group passwords as Argon2id digests (libsodium's crypto_pwhash). A
// digest, its salt, its cost parameters and a marker fill the record's
// password field and reserved bytes; the marker is a password length byte
// of FFh, which no record holding the password as clear text (length 0 to
// 10) can carry. Each record keeps the costs it was hashed with, so raising
// the configured costs leaves every older record readable; such a record
// is hashed again with the new costs the next time its password is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/group_record.h"

namespace kavro {

// Argon2id passes and memory. The floor is what a password check must cost
// at least (19 MiB, 2 passes); the ceiling bounds what a record may ask a
// node to spend, so that a damaged or hostile record cannot hold a node.
struct PasswordCost {
  uint32_t passes = 2;
  uint32_t memory_kib = 19 * 1024;
};
constexpr PasswordCost kMinimumPasswordCost{2, 19 * 1024};
constexpr PasswordCost kMaximumPasswordCost{16, 256 * 1024};

// The configured cost brought within the floor and the ceiling.
[[nodiscard]] PasswordCost BoundedCost(PasswordCost wanted);

enum class PasswordForm {
  kClearText,   // a length byte 0-10 and the characters, as other programs wrote it
  kDigest,      // this door's digest
  kUnreadable,  // neither: no typed password matches it
};
[[nodiscard]] PasswordForm FormOf(const GroupRecord& group);

// Stores the digest of password (at most 10 characters, the empty one
// included) with a fresh random salt. False when the digest could not be
// computed (the node is out of memory); the record is then unchanged.
[[nodiscard]] bool SetPassword(GroupRecord& group, std::string_view password, PasswordCost cost);
// True when typed is the group's password; the comparison takes the same
// time whatever it finds.
[[nodiscard]] bool PasswordMatches(const GroupRecord& group, std::string_view typed);
// The library the digests come from, loaded at the first password checked
// or set.
inline constexpr const char* kPasswordLibrary = "libsodium.so.23";
// Why no password can be checked or set on this node ("cannot load
// libsodium.so.23: ..."), for the sysop; empty when the library is there.
// Loads the library when nothing has yet.
[[nodiscard]] std::string PasswordLibraryFault();
// Tests: the library is looked for under another file name from now on,
// loaded afresh at the next use (not while another thread checks one).
void UsePasswordLibraryForTesting(const char* file);

// True when the record should be stored again: clear text, or a digest made
// with less than the configured cost.
[[nodiscard]] bool NeedsRehash(const GroupRecord& group, PasswordCost cost);

}  // namespace kavro
