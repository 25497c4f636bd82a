// One caller's visit, composed of its parts: the caller as the door file
// describes them, the sysop's settings, the caller's account, and the
// terminal everything is said through. Each function below core/ is handed
// only the parts it works on; the visit driver and the menus hand them out.
#pragma once

#include <string>

#include "host/caller_info.h"
#include "seams/local_console.h"
#include "seams/random.h"
#include "storage/account_file.h"
#include "storage/settings.h"
#include "term/terminal.h"
#include "util/clock.h"

namespace kavro {

struct Visit {
  // Installs the emergency withdrawal as the terminal's low-time hook.
  Visit(Clock& clock, LocalConsole& console, RandomSource& random);
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  CallerInfo caller;
  Settings settings;
  Account account;
  Terminal term;

  bool MenuShownBefore = false;
  std::string door_file_path;  // the command line's argument, used unchanged
};

}  // namespace kavro
