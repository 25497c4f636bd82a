// What one time deposit costs in the files: the caller's record changed
// through the account book, journaled in a node journal, on the file system
// of KAVRO_DEPOSIT_DIR (default: the system's temporary directory), so that
// a disk that must flush can be timed against one that need not (tmpfs).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/account_book.h"
#include "storage/account_codec.h"
#include "storage/journal.h"
#include "storage/settings.h"
#include "util/clock.h"

namespace kavro {
namespace {

std::string ScratchDirectory() {
  const char* where = std::getenv("KAVRO_DEPOSIT_DIR");
  std::string pattern =
      (std::filesystem::path(where ? where : std::filesystem::temp_directory_path().c_str()) /
       "kavro-deposit-XXXXXX")
          .string();
  if (!mkdtemp(pattern.data())) return "";
  return pattern + "/";
}

void BM_OneDeposit(benchmark::State& state) {
  const std::string fpath = ScratchDirectory();
  if (fpath.empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  AccountRecord start;
  start.Name = "JOHN DOE";
  start.Minutes = 1000;
  uint8_t bytes[kAccountRecordSize];
  EncodeAccount(start, bytes);
  std::FILE* file = std::fopen((fpath + "KAVRO.USR").c_str(), "wb");
  std::fwrite(bytes, 1, sizeof bytes, file);
  std::fclose(file);

  SystemClock clock;
  Settings settings;
  settings.FPATH = fpath;
  std::unique_ptr<NodeJournal> journal;
  if (NodeJournal::Create(fpath, 1, start.Name, &journal) != 0) {
    state.SkipWithError("no journal");
    return;
  }
  Account account;
  if (OpenAccount(AccountPath(fpath), start.Name, clock, account).dos_code != 0) {
    state.SkipWithError("no account");
    return;
  }
  FileAccountBook book(account, settings, clock, *journal);
  bool moved = true;
  for (auto _ : state) {
    const AccountResult result = book.Change([](AccountRecord& now, std::vector<Leg>& legs) {
      now.Minutes += 1;
      legs.push_back({Pot::kBbs, -1, -1, 0});
      return true;
    });
    moved = moved && result.status == AccountStatus::kSaved;
  }
  if (!moved) state.SkipWithError("a deposit was not saved");
  struct statfs fs {};
  statfs(fpath.c_str(), &fs);
  state.counters["fs_magic"] = static_cast<double>(fs.f_type);
  (void)journal->Remove();
  std::error_code ignored;
  std::filesystem::remove_all(fpath, ignored);
}
BENCHMARK(BM_OneDeposit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavro
// The benchmarks' main is bench/account_bench.cc's.
