// kavro: started by the BBS with the path of its door information file.
#include "core/visit.h"
#include "core/visit_driver.h"
#include "seams/entropy_random.h"
#include "term/console/console_factory.h"
#include "util/clock.h"
#include "util/core_dumps.h"
#include "util/program_end.h"
#include "util/stop_signals.h"

int main(int argc, char** argv) {
  // A BBS that stops the door (SIGTERM, SIGHUP, SIGINT, SIGQUIT) ends the
  // visit as a hang-up does, and a caller who hangs up must not kill the
  // door before it has rewritten the door file (SIGPIPE ignored): from the
  // first instruction on, before any file is touched.
  kavro::WatchStopSignals();
  // Passwords pass through the door's memory: no dump of it, from the start.
  kavro::KeepOutOfCoreDumps();
  kavro::SystemClock clock;
  auto console = kavro::MakeSysopConsole();
  // Every reseeding point of the games takes a fresh seed from the kernel.
  kavro::EntropySeededRandom random;
  kavro::Visit visit(clock, *console, random);
  int code = kavro::RunVisit(visit, argc, argv);
  kavro::RunProgramEndRestorers();
  return code;
}
