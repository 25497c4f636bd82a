// The one tick of the visit's waits.
#include "util/wait_tick.h"

#include <utility>

namespace kavro {
namespace {

WaitTick& Current() {
  static WaitTick tick;
  return tick;
}

}  // namespace

WaitTickHook::WaitTickHook(WaitTick tick) : previous_(std::move(Current())) {
  Current() = std::move(tick);
}

WaitTickHook::~WaitTickHook() { Current() = std::move(previous_); }

int WhileWaiting() {
  const WaitTick& tick = Current();
  return tick ? tick() : 0;
}

}  // namespace kavro
