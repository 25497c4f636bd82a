// The three record files of the bank, byte for byte as every node (and
// every older copy of the files) has them: KAVRO.USR, the personal accounts
// and money markets; KAVRO.GRP, the group accounts; KAVRO.LTO, the jackpot.
// Integers are little-endian; a text is a length byte and its characters.
// This is the one place their layout is written down: the codecs, the
// transactions, recovery and the tests' fixtures all read it from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

enum class RecordFile : uint8_t { kAccounts, kGroups, kJackpot };

// A length byte at `at`, then up to `length` characters.
struct TextField {
  std::size_t at;
  std::size_t length;
};

struct AccountLayout {
  static constexpr std::size_t kSize = 61;
  static constexpr TextField kName{0, 36};
  static constexpr std::size_t kLastVisitDay = 37;    // signed 16-bit day of the year
  static constexpr std::size_t kWithdrawnToday = 39;  // signed 16-bit minutes
  static constexpr std::size_t kMinutes = 41;         // signed 32-bit each
  static constexpr std::size_t kBytes = 45;
  static constexpr std::size_t kMarketMinutes = 49;
  static constexpr std::size_t kMarketBytes = 53;
  static constexpr std::size_t kTermStartDay = 57;       // unsigned 16-bit
  static constexpr std::size_t kMarketInterestDay = 59;  // unsigned 16-bit
};

struct GroupLayout {
  static constexpr std::size_t kSize = 128;
  static constexpr TextField kName{0, 14};
  static constexpr TextField kPassword{15, 10};
  static constexpr std::size_t kMinutes = 26;  // signed 32-bit each
  static constexpr std::size_t kBytes = 30;
  static constexpr std::size_t kLastAccessDay = 34;  // unsigned 16-bit
  static constexpr TextField kLastAccessedBy{36, 30};
  static constexpr std::size_t kReserved = 67;  // 61 bytes to the end
};

struct JackpotLayout {
  static constexpr std::size_t kSize = 35;
  static constexpr std::size_t kJackpot = 0;  // signed 32-bit minutes
  static constexpr TextField kWinner{4, 30};
};

// What every record file has, for the code that treats the three alike:
// its name in FPATH, the size of a record, the text that keys a record and
// where its money is (-1: the file keeps no such field).
struct RecordLayout {
  RecordFile file;
  const char* name;       // in FPATH
  const char* extension;  // of the door's own files that go with it
  std::size_t size;
  TextField key;  // the jackpot's winner keys nothing: its one record is record 0
  bool keyed;
  int minutes;
  int bytes;
  int market_minutes;
  int market_bytes;
  int withdrawn;  // signed 16-bit
};

inline constexpr RecordLayout kUsrLayout{
    RecordFile::kAccounts,        "KAVRO.USR",
    "USR",                        AccountLayout::kSize,
    AccountLayout::kName,         true,
    AccountLayout::kMinutes,      AccountLayout::kBytes,
    AccountLayout::kMarketMinutes, AccountLayout::kMarketBytes,
    AccountLayout::kWithdrawnToday};
inline constexpr RecordLayout kGrpLayout{RecordFile::kGroups, "KAVRO.GRP", "GRP",
                                            GroupLayout::kSize,  GroupLayout::kName, true,
                                            GroupLayout::kMinutes, GroupLayout::kBytes,
                                            -1, -1, -1};
inline constexpr RecordLayout kLtoLayout{RecordFile::kJackpot, "KAVRO.LTO", "LTO",
                                             JackpotLayout::kSize,  JackpotLayout::kWinner, false,
                                             JackpotLayout::kJackpot, -1, -1, -1, -1};

[[nodiscard]] constexpr const RecordLayout& LayoutOf(RecordFile file) {
  switch (file) {
    case RecordFile::kAccounts:
      return kUsrLayout;
    case RecordFile::kGroups:
      return kGrpLayout;
    case RecordFile::kJackpot:
      break;
  }
  return kLtoLayout;
}

}  // namespace kavro
