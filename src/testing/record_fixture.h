// Record files on disk for the tests of recovery and the hand-over:
// KAVRO.USR, KAVRO.GRP and KAVRO.LTO written and read back field by field
// at the offsets of storage/record_layout.h.
#pragma once

#include <cstdint>
#include <string>

#include "storage/account_codec.h"
#include "storage/account_record.h"
#include "storage/record_layout.h"
#include "testing/temp_dir.h"

namespace kavro {

// Overwrites four bytes in place, low byte first, so the string must already reach at + 4: 300
// (0x12C) is stored as 2C 01 00 00.
inline void PutLe32(std::string& bytes, std::size_t at, int32_t value) {
  // Unsigned, so that the shifts bring down plain bits of a negative value: -2 is stored as FE FF
  // FF FF.
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

inline int32_t GetLe32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  // Through uint8_t first: where char is signed, a byte from 0x80 up would otherwise widen with
  // its sign and set all the higher bits of v.
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

// Keeps no copy of the records: each call reads the file afresh, so changes made by the code under
// test are seen. The setters write the whole file back without a lock, so nothing else may write
// it meanwhile.
class RecordFixture {
 public:
  explicit RecordFixture(const TempDir& dir) : dir_(dir) {}

  // Appends an account record; returns its number.
  int AddAccount(const AccountRecord& record) {
    // A file not there yet reads as empty, so the first account creates it and gets number 0.
    std::string file = dir_.Read("KAVRO.USR");
    uint8_t bytes[kAccountRecordSize];
    EncodeAccount(record, bytes);
    file.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    dir_.Write("KAVRO.USR", file);
    return static_cast<int>(file.size() / kAccountRecordSize) - 1;
  }
  AccountRecord Account(int record) const {
    std::string file = dir_.Read("KAVRO.USR");
    return DecodeAccount(reinterpret_cast<const uint8_t*>(file.data()) + record * kAccountRecordSize);
  }
  // Changes an account the way another node would meanwhile.
  void SetAccount(int record, const AccountRecord& value) {
    std::string file = dir_.Read("KAVRO.USR");
    uint8_t bytes[kAccountRecordSize];
    EncodeAccount(value, bytes);
    // Swaps exactly one record's length, so the records after it keep their offsets; the record
    // must already exist.
    file.replace(record * kAccountRecordSize, kAccountRecordSize, reinterpret_cast<const char*>(bytes),
                 kAccountRecordSize);
    dir_.Write("KAVRO.USR", file);
  }

  int AddGroup(const std::string& name, int32_t minutes, int32_t bytes) {
    std::string record(G::kSize, '\0');
    // The name is a length byte followed by its characters, the rest left zero; it must fit its
    // field, or it runs into what follows.
    record[G::kName.at] = static_cast<char>(name.size());
    record.replace(G::kName.at + 1, name.size(), name);
    PutLe32(record, G::kMinutes, minutes);
    PutLe32(record, G::kBytes, bytes);
    std::string file = dir_.Read("KAVRO.GRP") + record;
    dir_.Write("KAVRO.GRP", file);
    return static_cast<int>(file.size() / G::kSize) - 1;
  }
  int32_t GroupMinutes(int record) const {
    return GetLe32(dir_.Read("KAVRO.GRP"), record * G::kSize + G::kMinutes);
  }
  int32_t GroupBytes(int record) const {
    return GetLe32(dir_.Read("KAVRO.GRP"), record * G::kSize + G::kBytes);
  }

  // Replaces the whole file with one record, zero but for the jackpot.
  void SetJackpot(int32_t minutes) {
    std::string record(JackpotLayout::kSize, '\0');
    PutLe32(record, JackpotLayout::kJackpot, minutes);
    dir_.Write("KAVRO.LTO", record);
  }
  int32_t Jackpot() const { return GetLe32(dir_.Read("KAVRO.LTO"), JackpotLayout::kJackpot); }

 private:
  using G = GroupLayout;
  // Held by reference, so the directory must outlive the fixture.
  const TempDir& dir_;
};

inline AccountRecord Holding(const std::string& name, int32_t minutes, int32_t bytes,
                             int32_t market_minutes = 0, int32_t market_bytes = 0,
                             int16_t withdrawn = 0) {
  AccountRecord record;
  record.Name = name;
  record.Minutes = minutes;
  record.Bytes = bytes;
  record.MarketMinutes = market_minutes;
  record.MarketBytes = market_bytes;
  record.WithdrawnToday = withdrawn;
  return record;
}

}  // namespace kavro
