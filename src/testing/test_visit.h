// A whole visit over fakes, for the visit driver and the menus that compose
// the features: the same fakes and caller as TestTerminal, with the visit's
// own wiring (the emergency withdrawal as the low-time hook).
#pragma once

#include "core/visit.h"
#include "testing/test_terminal.h"

namespace kavro {

using TestVisit = BasicTestVisit<Visit>;

}  // namespace kavro
