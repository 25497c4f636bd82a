// Records of KAVRO.GRP and KAVRO.USR for tests that lay out files by hand:
// a group or an account with its balances, and either as its file bytes.
#pragma once

#include <cstdint>
#include <string>

#include "storage/account_codec.h"
#include "storage/account_record.h"
#include "storage/group_codec.h"
#include "storage/group_record.h"

namespace kavro {

inline GroupRecord Group(const std::string& name, int32_t minutes = 0, int32_t bytes = 0) {
  GroupRecord group;
  group.Name = name;
  group.Minutes = minutes;
  group.Bytes = bytes;
  return group;
}

inline AccountRecord CallerRecord(const std::string& name, int32_t minutes, int32_t bytes = 0) {
  AccountRecord account;
  account.Name = name;
  account.Minutes = minutes;
  account.Bytes = bytes;
  return account;
}

inline std::string Encoded(const GroupRecord& group) {
  uint8_t bytes[kGroupRecordSize];
  EncodeGroup(group, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

inline std::string Encoded(const AccountRecord& account) {
  uint8_t bytes[kAccountRecordSize];
  EncodeAccount(account, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// Record `index` of a file's bytes.
inline GroupRecord GroupIn(const std::string& file, int index) {
  return DecodeGroup(reinterpret_cast<const uint8_t*>(file.data()) + index * kGroupRecordSize);
}
inline AccountRecord AccountIn(const std::string& file, int index) {
  return DecodeAccount(reinterpret_cast<const uint8_t*>(file.data()) +
                       index * kAccountRecordSize);
}

}  // namespace kavro
