// How long a caller waits for the account file at the start of a visit in
// the worst case: LoadAccount finding the last record of a full KAVRO.USR
// (65,535 records) through the locked block search.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/accounts.h"
#include "core/visit.h"
#include "seams/entropy_random.h"
#include "seams/local_console.h"
#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "util/clock.h"

namespace kavro {
namespace {

// A console without a keyboard: no key is ever ready, a read gives 0 at once and there is no
// descriptor to wait on, so a Visit can be built without a terminal.
class QuietConsole : public LocalConsole {
 public:
  bool KeyReady() override { return false; }
  int ReadKey() override { return 0; }
  int WaitFd() const override { return -1; }
};

constexpr int kRecords = 65535;

// The caller owns the returned directory and must remove it. mkdtemp fills in the XXXXXX inside
// pattern itself and returns a pointer into it, so dir takes its own copy.
std::string MakeFullAccountFile() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
  std::string dir = mkdtemp(pattern.data());
  std::vector<uint8_t> bytes(kRecords * kAccountRecordSize);
  for (int i = 0; i < kRecords; ++i) {
    AccountRecord record;
    record.Name = "CALLER NUMBER " + std::to_string(i);
    record.Minutes = i;
    EncodeAccount(record, bytes.data() + i * kAccountRecordSize);
  }
  std::FILE* file = std::fopen((dir + "/KAVRO.USR").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return dir;
}

// The file and the Visit are set up once before the loop, so only LoadAccount is timed.
void BM_LoadLastOfFullFile(benchmark::State& state) {
  const std::string dir = MakeFullAccountFile();
  SystemClock clock;
  QuietConsole console;
  EntropySeededRandom random;
  Visit visit(clock, console, random);
  visit.term.out.LocalMode = true;
  visit.settings.FPATH = dir + "/";
  visit.settings.USLOG = false;
  const std::string last = "CALLER NUMBER " + std::to_string(kRecords - 1);
  for (auto _ : state) {
    LoadAccount(visit.term, visit.account, last);
    benchmark::DoNotOptimize(visit.account.record.Minutes);
  }
  // Indexes start at 0, so the last of 65,535 records is 65534. Only the final pass's result is
  // checked.
  if (visit.account.index != kRecords - 1) state.SkipWithError("the last record was not found");
  // Each pass is credited with the whole file, since the record sought is the last one.
  state.SetBytesProcessed(state.iterations() * int64_t{kRecords} * kAccountRecordSize);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadLastOfFullFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavro

BENCHMARK_MAIN();
