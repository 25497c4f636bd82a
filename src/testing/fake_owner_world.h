// The owners' world a test sets by hand: which machine this is, which
// processes of it run, and the two clocks, moved on together.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "storage/journal_owner.h"

namespace kavro {

// An owner on the machine named host (its boot and pid namespace named
// after it), process pid.
inline JournalOwner OwnerOn(const std::string& host, long pid) {
  return {.boot_id = "boot-of-" + host, .host = host, .pids = "pid:[4026531836]", .pid = pid,
          .started = 5000};
}

class FakeOwnerWorld final : public OwnerWorld {
 public:
  explicit FakeOwnerWorld(JournalOwner self) : self_(std::move(self)) {}
  JournalOwner Self() const override { return self_; }
  // A process not named as running is gone.
  ProcessLook Look(long pid, uint64_t started) const override {
    const auto it = processes_.find(pid);
    if (it == processes_.end()) return ProcessLook::kGone;
    if (it->second == ProcessLook::kRunning && started != self_.started) return ProcessLook::kGone;
    return it->second;
  }
  int64_t WallMs() const override { return wall_ms_; }
  int64_t SteadyMs() const override { return steady_ms_; }

  void SetProcess(long pid, ProcessLook look) { processes_[pid] = look; }
  void Pass(int64_t ms) {
    wall_ms_ += ms;
    steady_ms_ += ms;
  }
  // Both clocks as another world's, as two machines whose clocks agree.
  void SameTimeAs(const FakeOwnerWorld& other) {
    wall_ms_ = other.wall_ms_;
    steady_ms_ = other.steady_ms_;
  }

 private:
  JournalOwner self_;
  std::map<long, ProcessLook> processes_;
  int64_t wall_ms_ = 1'798'761'600'000;  // 2027-01-01 00:00 UTC
  int64_t steady_ms_ = 3'600'000;
};

}  // namespace kavro
