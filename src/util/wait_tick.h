// What goes on while the door waits. Every long wait of a visit (for a
// key, for output to leave, for the sysop's shell) calls WhileWaiting at
// least once a second; the visit registers what must not stop meanwhile
// (its journal's lease, storage/journal_lease), which the layer that
// waits knows nothing of. Called on the visit's own thread only.
#pragma once

#include <functional>

namespace kavro {

// 0 to wait on; otherwise the DOS code the visit must end with.
using WaitTick = std::function<int()>;

// The tick for the hook's life; hooks nest, the newest in force.
class WaitTickHook {
 public:
  explicit WaitTickHook(WaitTick tick);
  ~WaitTickHook();
  WaitTickHook(const WaitTickHook&) = delete;
  WaitTickHook& operator=(const WaitTickHook&) = delete;

 private:
  WaitTick previous_;
};

// The tick in force, or 0 with none.
[[nodiscard]] int WhileWaiting();

}  // namespace kavro
