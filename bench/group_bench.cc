// What entering a group costs a node: one password check at the digest
// costs records are made with (and at a raised cost a sysop might pick),
// finding the last group of a KAVRO.GRP of 10,000 records through the
// locked block search, and the whole entry: the search, the check and the
// first menu pass's locked update.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/group_changes.h"
#include "storage/group_codec.h"
#include "storage/group_file.h"
#include "storage/password.h"
#include "util/clock.h"

namespace kavro {
namespace {

constexpr int kGroups = 10000;

std::string GroupName(int i) { return "GROUP " + std::to_string(i); }

// A KAVRO.GRP of kGroups records in a scratch directory; its path.
std::string MakeGroupFile(const GroupRecord& last) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
  std::string dir = mkdtemp(pattern.data());
  std::vector<uint8_t> bytes(kGroups * kGroupRecordSize);
  for (int i = 0; i < kGroups - 1; ++i) {
    GroupRecord record;
    record.Name = GroupName(i);
    record.Minutes = i;
    EncodeGroup(record, bytes.data() + i * kGroupRecordSize);
  }
  EncodeGroup(last, bytes.data() + (kGroups - 1) * kGroupRecordSize);
  const std::string path = dir + "/KAVRO.GRP";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
}

// Arguments: passes, memory in MiB.
void BM_PasswordCheck(benchmark::State& state) {
  const PasswordCost cost{static_cast<uint32_t>(state.range(0)),
                          static_cast<uint32_t>(state.range(1) * 1024)};
  GroupRecord group;
  if (!SetPassword(group, "SECRET", cost)) state.SkipWithError("no digest");
  for (auto _ : state) benchmark::DoNotOptimize(PasswordMatches(group, "SECRET"));
}
BENCHMARK(BM_PasswordCheck)
    ->Args({kMinimumPasswordCost.passes, kMinimumPasswordCost.memory_kib / 1024})
    ->Args({3, 64})
    ->Unit(benchmark::kMillisecond);

void BM_FindLastOf10000Groups(benchmark::State& state) {
  GroupRecord last;
  last.Name = GroupName(kGroups - 1);
  const std::string path = MakeGroupFile(last);
  SystemClock clock;
  GroupFound found;
  for (auto _ : state) {
    found = FindGroup(path, last.Name, clock);
    benchmark::DoNotOptimize(found.index);
  }
  if (found.index != kGroups - 1) state.SkipWithError("the last group was not found");
  RemoveFile(path);
}
BENCHMARK(BM_FindLastOf10000Groups)->Unit(benchmark::kMicrosecond);

void BM_EnterLastOf10000Groups(benchmark::State& state) {
  GroupRecord last;
  last.Name = GroupName(kGroups - 1);
  last.Minutes = 1000;
  if (!SetPassword(last, "SECRET", kMinimumPasswordCost)) state.SkipWithError("no digest");
  const std::string path = MakeGroupFile(last);
  SystemClock clock;
  uint16_t today = 1;
  bool entered = true;
  for (auto _ : state) {
    GroupFound found = FindGroup(path, last.Name, clock);
    entered = entered && found.index >= 0 && PasswordMatches(found.record, "SECRET");
    // A day on for every entry, so that each pass credits and writes.
    today = static_cast<uint16_t>(today % 365 + 1);
    GroupPass pass = PassGroupMenu({path, found.index, last.Name}, today, 0.05, clock);
    entered = entered && pass.updated.written;
  }
  if (!entered) state.SkipWithError("the group was not entered");
  RemoveFile(path);
}
BENCHMARK(BM_EnterLastOf10000Groups)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavro
// The benchmarks' main is bench/account_bench.cc's.
