// kavro: started by the BBS with the path of its door information file.
#include <csignal>

#include "core/visit.h"
#include "core/visit_driver.h"
#include "seams/entropy_random.h"
#include "term/console_factory.h"
#include "util/clock.h"
#include "util/program_end.h"

int main(int argc, char** argv) {
  // A caller who hangs up must not kill the door before it has rewritten the
  // door file: a closed line shows up as a failed write or end of input.
  std::signal(SIGPIPE, SIG_IGN);
  kavro::SystemClock clock;
  auto console = kavro::MakeSysopConsole();
  // Every reseeding point of the games takes a fresh seed from the kernel.
  kavro::EntropySeededRandom random;
  kavro::Visit visit(clock, *console, random);
  int code = kavro::RunVisit(visit, argc, argv);
  kavro::RunProgramEndRestorers();
  return code;
}
