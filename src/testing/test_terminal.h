// A caller's terminal over fakes, for the layers below the visit driver: the
// clock set by the test, a scripted local console, a scripted source of
// chance and, unless the test asks for a local visit, a scripted caller
// line. The parts sit under `visit` with the names the visit gives them, so
// a test reads the same whichever layer it exercises.
#pragma once

#include <memory>

#include "host/caller_info.h"
#include "storage/account_book.h"
#include "storage/account_file.h"
#include "storage/settings.h"
#include "term/terminal.h"
#include "testing/fake_clock.h"
#include "testing/fake_console.h"
#include "testing/fake_line.h"
#include "testing/scripted_random.h"

namespace kavro {

// What a feature is handed: the caller, the settings, the account and the
// terminal, without the visit driver that composes them.
struct TerminalParts {
  TerminalParts(Clock& clock, LocalConsole& console, RandomSource& random)
      : term(clock, console, random, caller, settings) {}
  CallerInfo caller;
  Settings settings;
  Account account;
  Terminal term;
  MemoryAccountBook book{account, settings, term.clock};
};

template <class Parts>
struct BasicTestVisit {
  FakeClock clock;
  FakeConsole console;
  ScriptedRandom random;  // the draws a test lists; 0 once they are used up
  Parts visit{clock, console, random};
  FakeLine* line = nullptr;  // owned by visit.term.line

  // A remote caller in ANSI mode, at 12:00:00 on 22 December 2026, with an
  // hour's allowance that started at noon.
  explicit BasicTestVisit(bool remote = true) {
    clock.Set(2026, 12, 22, 12, 0, 0);
    visit.caller.UserName = "JOHN DOE";
    visit.caller.GreetingName = "John";
    visit.caller.NodeNumber = 1;
    visit.caller.TimeLimitMinutes = 60;
    visit.caller.LogonSeconds = 12 * 3600;
    visit.caller.Ansi = true;
    ResetTimeWindow(visit.term);
    if (remote) {
      visit.caller.CallerBps = 14400;
      auto fake = std::make_unique<FakeLine>();
      line = fake.get();
      visit.term.line = std::move(fake);
    } else {
      visit.term.out.LocalMode = true;
    }
    // A whole visit keeps its record in memory too, as the features' tests do.
    if constexpr (requires { visit.UseBook(nullptr); })
      visit.UseBook(
          std::make_unique<MemoryAccountBook>(visit.account, visit.settings, visit.term.clock));
  }
};

using TestTerminal = BasicTestVisit<TerminalParts>;

}  // namespace kavro
