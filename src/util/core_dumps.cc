// setrlimit and prctl; see the header for what each costs.
#include "util/core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kavro {

bool KeepOutOfCoreDumps() {
  bool ok = true;
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    ok = setrlimit(RLIMIT_CORE, &core) == 0;
  } else {
    ok = false;
  }
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
}

}  // namespace kavro
