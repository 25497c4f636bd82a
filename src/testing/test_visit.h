// A visit over fakes: the clock set by the test, a scripted local console
// and, unless the test asks for a local visit, a scripted caller line.
#pragma once

#include <memory>

#include "core/visit.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/fake_line.h"

namespace kavro {

struct TestVisit {
  FakeClock clock;
  FakeConsole console;
  Visit visit{clock, console};
  FakeLine* line = nullptr;  // owned by visit.line

  // A remote caller in ANSI mode, at 12:00:00 on 22 December 2026, with an
  // hour's allowance that started at noon.
  explicit TestVisit(bool remote = true) {
    clock.Set(2026, 12, 22, 12, 0, 0);
    visit.caller.UserName = "JOHN DOE";
    visit.caller.GreetingName = "John";
    visit.caller.NodeNumber = 1;
    visit.caller.TimeLimitMinutes = 60;
    visit.caller.LogonSeconds = 12 * 3600;
    visit.caller.AnsiText = "TRUE";
    ResetTimeWindow(visit);
    if (remote) {
      visit.caller.CallerBps = 14400;
      auto fake = std::make_unique<FakeLine>();
      line = fake.get();
      visit.line = std::move(fake);
    } else {
      visit.out.LocalMode = true;
    }
  }
};

}  // namespace kavro
