// kavro-admin: the sysop's tool for the bank's files, run in the door
// directory (or given it with -d).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "admin/command.h"
#include "admin/dispatch.h"
#include "util/clock.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kavro::SystemClock clock;
  kavro::AdminStreams streams;
  streams.in = &std::cin;
  streams.out = &std::cout;
  streams.err = &std::cerr;
  streams.can_ask = isatty(STDIN_FILENO) == 1;
  const int code = kavro::RunAdmin(kavro::AdminCommands(), args, clock, streams);
  std::cout.flush();
  return code;
}
