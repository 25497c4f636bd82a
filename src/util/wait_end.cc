// The visit's ending question for the lock waits, one per thread of the
// visit (only the visit's own thread waits for locks).
#include "util/wait_end.h"

#include <utility>

namespace kavro {
namespace {

thread_local VisitEndingProbe* g_probe = nullptr;

}  // namespace

VisitEndingProbe::VisitEndingProbe(std::function<bool()> ending)
    : ending_(std::move(ending)), outer_(g_probe) {
  g_probe = this;
}

VisitEndingProbe::~VisitEndingProbe() { g_probe = outer_; }

bool VisitMustEnd() {
  // A probe that asks a wait itself (a carrier test) must not come back here.
  VisitEndingProbe* probe = g_probe;
  if (probe == nullptr) return false;
  g_probe = nullptr;
  const bool ending = probe->Ask();
  g_probe = probe;
  return ending;
}

}  // namespace kavro
