// One caller's visit, composed of its parts: the caller as the door file
// describes them, the sysop's settings, the caller's account, and the
// terminal everything is said through. Each function below core/ is handed
// only the parts it works on; the visit driver and the menus hand them out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/caller_info.h"
#include "host/drop_formats.h"
#include "host/handback.h"
#include "host/host_settings.h"
#include "seams/local_console.h"
#include "seams/random.h"
#include "storage/account_book.h"
#include "storage/account_file.h"
#include "storage/journal.h"
#include "storage/settings.h"
#include "term/terminal.h"
#include "util/clock.h"

namespace kavro {

// Where the caller's line comes from.
enum class LineSource : uint8_t {
  kLocal,       // rate 0: the caller sits at the local console, no line
  kDropFile,    // DOOR32.SYS hands over a descriptor or standard I/O
  kPortLine,    // the COM port's PORTn line
  kStandardIo,  // no PORTn line, and standard input can carry a caller
  kNoLine,      // no PORTn line, and standard input cannot
};

struct Visit {
  // Installs the emergency withdrawal as the terminal's low-time hook.
  Visit(Clock& clock, LocalConsole& console, RandomSource& random);
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  CallerInfo caller;
  Settings settings;
  // UNAME, HOSTB and XFERS: read before the drop file, which they shape.
  HostSettings host_settings;
  // The drop file as read: its format, host and lines, and the caller's
  // figures at the start, from which the hand-back is made.
  DropFile drop;
  Account account;
  Terminal term;
  // What every transaction of the visit journals through: nothing until
  // the visit driver puts node_journal in it (real visits only; --check
  // and the usage screen touch no file).
  JournalSlot journal;
  std::unique_ptr<NodeJournal> node_journal;
  // KAVRO.USR; tests keep the record in memory instead.
  std::unique_ptr<AccountBook> book;

  // Puts another account book in place, the low-time hook with it.
  void UseBook(std::unique_ptr<AccountBook> other);

  bool MenuShownBefore = false;
  LineSource line_source = LineSource::kLocal;
  std::string door_file_path;  // the command line's argument, used unchanged
  // A symbolic link behind the drop file or MODUSER.DAT that the door may
  // not write through, found at start-up: nothing is handed back.
  std::optional<HandbackRefusal> handback_refused;
};

// The port ComOpen opens for the door file's port number: 0 and numbers
// above 4 stand for COM1 and COM4.
int OpenedPort(const CallerInfo& caller);
// The host's data directory as its environment gives it to a door
// (Synchronet's SBBSDATA); empty when it gives none.
std::string HostDataDirectory();
// Decides the caller's line once, for the visit and for --check, and puts
// it into the port table for the port that is opened: a line the drop
// file hands over (DOOR32.SYS's descriptor or standard I/O) takes the place
// of what PORTn says; a COM port is a device only when its PORTn line names
// one, and without the line the caller is on standard I/O when standard
// input can carry them (stdin_carries: a terminal, socket or pipe, what
// every Linux host gives a door), else there is no line at all.
LineSource UseDropLine(Visit& visit, bool stdin_carries);


}  // namespace kavro
