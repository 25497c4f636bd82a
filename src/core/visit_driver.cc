// The visit driver: the order of everything in one caller's visit, from the
// command line to the exit code the BBS's batch file sees.
#include "core/visit_driver.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bank/accounts.h"
#include "core/check_setup.h"
#include "core/config.h"
#include "core/file_links.h"
#include "core/main_menu.h"
#include "core/visit_handback.h"
#include "games/lotto_screens.h"
#include "host/bbs_transfers.h"
#include "host/drop_fields.h"
#include "host/drop_formats.h"
#include "host/host_user.h"
#include "log/activity_log.h"
#include "storage/transaction.h"
#include "storage/visit_journal.h"
#include "term/console/status_window.h"
#include "term/line/caller_line_open.h"
#include "term/screen/balance_block.h"
#include "term/screen/failure_end.h"
#include "term/screen/info_screens.h"
#include "term/screen/line_rules.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "term/screen/wait.h"
#include "util/dos_error.h"
#include "util/failure_report.h"
#include "util/program_end.h"
#include "util/safe_open.h"
#include "util/text.h"
#include "util/visible_text.h"
#include "util/wait_end.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

constexpr char kConfigFile[] = "KAVRO.CFG";

// The sysop's line for a drop file the visit cannot use: the file that
// cannot be opened or read, or the line that does not hold what its
// field should.
std::string DropFailureLine(const Visit& visit, const DoorFileError& error) {
  const SystemFailure& noted = LastSystemFailure();
  const std::string path = AbsolutePath(visit.door_file_path);
  if (error.line == 0 || (noted.dos != 0 && !noted.file.empty())) {
    if (noted.dos != 0) return FailureLine(noted, noted.dos, "exit code 1");
    return "cannot open " + path + " for reading (the door runs as " + DoorUserName() +
           "); exit code 1";
  }
  return "cannot use the drop file " + path + ": " +
         DropLineProblem(visit.drop.format, error.line,
                         DropFileLineText(visit.door_file_path, error.line)) +
         "; exit code 1";
}

// The host keys of KAVRO.CFG, which say how the drop file is read; the drop
// file; then the whole of KAVRO.CFG and the caller's level line.
void ReadSetup(Visit& visit) {
  ReadHostSettings(visit);
  ForgetSystemFailure();
  if (auto error = ReadDropFile(visit.door_file_path, visit.host_settings,
                                SecondsOfDay(visit.term.clock), visit.caller, visit.drop)) {
    LocalLine(visit.term, error->message);
    LocalLine(visit.term, DropFailureLine(visit, *error), LocalKind::kFailure);
    EndProgram(1);
  }
  ReadHostUser(visit.drop, visit.caller, HostDataDirectory(), visit.term.clock);
  ResetTimeWindow(visit.term);
  ReadConfig(visit);
  visit.term.console.KnowVisit(visit.caller.NodeNumber,
                               visit.settings.USLOG ? ActivityLogPath(visit.term) : "",
                               visit.caller.UserName);
  UseDropLine(visit, CanCarryCaller(STDIN_FILENO));
  visit.term.bbs = TransfersFor(visit.drop, visit.host_settings.XFERS);
  JudgeHandback(visit);
  visit.term.bbs_start = visit.drop.start;
  ShowStatusLine(visit.term);
  ReadLevelLines(visit, kConfigFile, visit.caller.SecurityLevel);
  if (!visit.caller.Ansi) SwitchLocalConsole(visit.term);
  visit.term.out.RipMode = visit.caller.Rip;
}

// What carries the caller, so that nothing of the sysop's side (the
// console, the shell, the local screen's lines) goes there.
CallerReach CallerReachOf(const Visit& visit) {
  CallerReach reach;
  if (visit.caller.CallerBps == 0) return reach;  // no line: the caller sits at the console
  const std::string device = ComGetPort(visit.term.ports, OpenedPort(visit.caller)).device;
  int fd = -1;
  if (device == "STDIO") {
    reach.fds = {STDIN_FILENO, STDOUT_FILENO};
    reach.stdio = true;
    reach.stderr_relayed = visit.drop.host == Host::kSynchronet;
  } else if (ParseDescriptor(device, fd)) {
    reach.fds = {fd};
  } else {
    reach.device = device;
  }
  return reach;
}

// The sysop's console, once the line is open: where, or why none.
void AttachConsole(Visit& visit) {
  ConsoleRequest request;
  request.local = visit.term.out.LocalMode;
  request.named = visit.settings.CONSL;
  request.caller = CallerReachOf(visit);
  LogAndShow(visit.term, visit.term.console.AttachTerminal(request).why);
}

// The sysop's line for a line that could not be opened: the port, the
// device or descriptor behind it, and why.
std::string PortFailureLine(const Visit& visit, const std::string& device) {
  const std::string port = IntToText(OpenedPort(visit.caller));
  std::string what = "cannot open the caller's line COM" + port;
  std::string why;
  int fd = -1;
  const SystemFailure& noted = LastSystemFailure();
  if (device.empty()) {
    why = "KAVRO.CFG has no PORT" + port +
          " line, and standard input is no terminal, socket or pipe";
  } else if (device == "STDIO") {
    what += " (standard I/O)";
    why = "standard input or output is not open";
  } else if (ParseDescriptor(device, fd)) {
    what += " (descriptor " + IntToText(fd) + ")";
    why = "the descriptor is not open";
  } else {
    what += " (" + device + ")";
    why = noted.dos != 0 && noted.file == device && noted.err != 0 ? std::strerror(noted.err)
                                                                   : "it cannot be used as a line";
  }
  return what + ": " + why + " (the door runs as " + DoorUserName() + "); exit code 1";
}

// Opens the caller's line; false after the failure lines on the local screen.
bool OpenCallerLine(Visit& visit, int irq) {
  const CallerInfo& c = visit.caller;
  const bool caller_rate = c.CallerRate;
  const int32_t rate = caller_rate ? c.CallerBps : c.LockedBps;
  ForgetSystemFailure();
  std::unique_ptr<Line> raw = ComOpen(visit.term.ports, c.ComPort, rate);
  if (raw) {
    CallerLineChoice choice;
    choice.telnet = ParseTelnetSetting(visit.settings.TELNT).value_or(TelnetSetting::kAuto);
    choice.charset = ParseCharsetSetting(visit.settings.CHSET).value_or(CharsetSetting::kAuto);
    choice.ansi = c.Ansi;
    choice.rip = c.Rip;
    choice.device = ComGetPort(visit.term.ports, OpenedPort(visit.caller)).device;
    // A socket the host hands over in its drop file is listened to before
    // the door speaks telnet on it.
    choice.from_door_file = LineDevice(DropLineOf(visit.drop, DescriptorIsOpen)).has_value();
    choice.host_speaks_telnet = HostSpeaksTelnetItself(visit.drop.host);
    visit.term.line = OpenForCaller(std::move(raw), choice);
    ApplyLineRules(visit.term);
  }
  if (!visit.term.line) {
    LocalLine(visit.term, std::string("KAVRO: Unable to open port. (DTE=") +
                              (caller_rate ? "False" : "True") + ")");
    LocalLine(visit.term,
              "COM" + IntToText(c.ComPort) + ":" + IntToText(rate) + "N81 IRQ=" + IntToText(irq));
    if (visit.line_source == LineSource::kNoLine) {
      const std::string port = IntToText(OpenedPort(c));
      LocalLine(visit.term, "COM" + port + " has no PORT" + port +
                                " line in KAVRO.CFG, and standard input is no terminal, socket or "
                                "pipe: add PORT" + port + "= with the modem's device (PORT" + port +
                                "=/dev/ttyS0) or PORT" + port + "=STDIO.");
    }
    LocalLine(visit.term,
              PortFailureLine(visit, ComGetPort(visit.term.ports, OpenedPort(c)).device),
              LocalKind::kFailure);
    return false;
  }
  if (!caller_rate)
    LocalLine(visit.term, "\xFE DTE Locked at " + NumberWithCommas(c.LockedBps) +
                              " bps.  IRQ=" + IntToText(irq));
  return true;
}

// Recovery lines go to this node's own activity log, never to the dead
// node's: the next visit on that node may be writing its log or moving it
// into the usage log at this very moment, and two writers of one log lose
// each other's lines. Each line names the node and caller it puts right;
// the sysop sees them here too. They are written as each journal is
// settled, before it is removed (see RecoveryLog).
void LogRecoveryLines(Visit& visit, const std::vector<RecoveryLine>& lines) {
  // The caller names in them came from drop files.
  for (const RecoveryLine& line : lines) LogAndShow(visit.term, VisibleText(line.text));
}

RecoveryLog LogTo(Visit& visit) {
  return [&visit](const std::vector<RecoveryLine>& lines) { LogRecoveryLines(visit, lines); };
}

// A journal the end of the visit had to leave: the sysop reads why, and
// that recovery finishes it.
void TellIfJournalKept(Visit& visit, const VisitJournalEnd& end) {
  if (end.reversal.left == 0 || !visit.node_journal) return;
  const SystemFailure& noted = LastSystemFailure();
  const std::string cause = noted.dos != 0 ? FailureLine(noted, noted.dos, "") + "; " : "";
  if (visit.node_journal->lost()) {
    // The lock's loss was told when it was found; what failed after it
    // (the fenced descriptor) says nothing more.
    LocalLine(visit.term,
              "the journal " + AbsolutePath(visit.node_journal->path()) +
                  " is kept as it is, as the visit lost its lock on it; the next visit puts it "
                  "right once the visit's lease has passed",
              LocalKind::kFailure);
    return;
  }
  LocalLine(visit.term,
            cause + "the journal " + AbsolutePath(visit.node_journal->path()) +
                " is kept, as the visit's transfers with the BBS could not all be reversed now; "
                "the next visit puts them right",
            LocalKind::kFailure);
}

// A visit that stops on a failure of its own (EndProgram) ends in order:
// the caller told while the line is open, and the journal resolved, not
// left for a recovery that would take the visit for a crash.
void PutInOrder(Visit& visit, const RecordFiles& records, int exit_code) {
  if (exit_code != 0) TellCallerOfFailure(visit.term);
  if (!visit.node_journal) return;
  visit.journal.Use(nullptr);
  const VisitJournalEnd end =
      EndVisitInOrder(visit.node_journal.get(), false, records, LogTo(visit));
  TellIfJournalKept(visit, end);
  visit.node_journal.reset();
}

// The directory the door file sits in, where a dead visit's temporary
// door files would be.
std::string DoorDirectory(const std::string& door_file) {
  const std::size_t slash = door_file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : door_file.substr(0, slash);
}

// Every dead visit put right, then this node's journal, before anything
// of the caller's account is read. A full disk ends the program as any
// failed write does; a journal of this node that recovery had to leave
// (a record it could not reach) ends the visit before any transfer.
void StartJournal(Visit& visit, const RecordFiles& records) {
  TellLinks(visit);
  VisitJournalStart start = StartVisitJournal(visit.settings.FPATH, visit.caller.NodeNumber,
                                              visit.caller.UserName, DoorDirectory(visit.door_file_path),
                                              records, visit.term.clock, LogTo(visit));
  if (start.temps_removed > 0) {
    LogRecoveryLines(visit, {{visit.caller.NodeNumber,
                              "RC: " + std::to_string(start.temps_removed) +
                                  " temporary door file(s) of ended visits removed."}});
  }
  if (start.rc == kDosDiskWriteError) RunTimeError(visit.term.console, start.rc);
  // The records cannot be put in order for this node: nothing may be
  // moved, and the visit ends as when the accounts cannot be reached.
  if (start.rc != 0) AccountsUnaccessible(visit.term, start.rc);
  visit.node_journal = std::move(start.journal);
  visit.journal.Use(visit.node_journal.get());
}

// False when the visit ends at once: the caller's name does not fit the
// bank's records.
bool Greeting(Visit& visit) {
  const CallerInfo& c = visit.caller;
  SendText(visit.term, "Active at ");
  SendText(visit.term,
           visit.term.out.LocalMode ? "CONSOLE" : NumberWithCommas(c.CallerBps) + " bps");
  PrintLine(visit.term, " on Node " + NumberWithCommas(c.NodeNumber) + ".");

  SetColor(visit.term, 10);
  SendText(visit.term, "Please wait, accessing your account...");
  if (!LoadAccount(visit.term, visit.account, c.UserName)) return false;
  SetColor(visit.term, 10);
  NewLine(visit.term);

  const bool new_day = visit.account.record.LastVisitDay != DayNumber(visit.term.clock);
  if (visit.settings.DISPL && new_day) ShowDisplayFile(visit.term, "KAVRO");
  ShowRipScreen(visit.term, "KVRCTRL");

  SetColor(visit.term, 10);
  NewLine(visit.term);
  SendText(visit.term, "Welcome ");
  SetColor(visit.term, 3);
  SendText(visit.term, c.GreetingName);
  SetColor(visit.term, 10);
  PrintLine(visit.term, " to KAVRO! (2.10/RIP)");
  LogEvent(visit.term, true, "User " + c.UserName + " entered KAVRO!");

  if (ShowSponsors(visit.term, visit.settings.FPATH + "SUPPORT.BBS", 10, 14) &&
      visit.term.StatusShown) {
    ShowStatusLine(visit.term);
    RefreshStatusBar(visit.term);
  }
  NewLine(visit.term);
  SetColor(visit.term, 11);

  visit.term.SpecialEffects = false;
  if (!visit.term.out.RipMode) {
    SendText(visit.term, "Do you want Special Effects? ");
    visit.term.SpecialEffects = AskYesNo(visit.term, false);
  }
  DailyLotto(visit.term, *visit.book);
  return true;
}

// Asked by the lock waits: the caller's line has dropped, or the time is
// up. Nothing is written: the prompt that follows tells it.
bool CallerGoneOrOutOfTime(Terminal& term) {
  if (!term.out.LocalMode && term.line && !term.line->Carrier()) return true;
  return TimeFiguresNow(term).left <= 0;
}

void MainLoop(Visit& visit) {
  do {
    if (visit.MenuShownBefore) {
      ClearScreen(visit.term);
      ShowRipScreen(visit.term, "KVRCTRL");
    }
    visit.MenuShownBefore = true;
    if (!visit.term.ExitNow) {
      ShowRipScreen(visit.term, "KVRMAIN");
      NewLine(visit.term);
      NewLine(visit.term);
      ShowBalance(visit.term, visit.account.record);
      NewLine(visit.term);
      if (!visit.term.out.RipMode) {
        ShowMenuLines(visit);
        NewLine(visit.term);
      }
      ShowDailyLimit(visit);
    }
    if (!visit.term.ExitNow) ShowTimeOn(visit.term);
  } while (!MainMenu(visit));
}

void NormalEnding(Visit& visit) {
  if (visit.term.ExitNow) LogEvent(visit.term, false, "TO: Timeout/Out of Time occured.");
  SetColor(visit.term, 10);
  NewLine(visit.term);
  NewLine(visit.term);
  SaveAccount(visit.term, visit.account);
  PrintLine(visit.term, "Thank you " + visit.caller.GreetingName + ", and come again!");
  LogEvent(visit.term, true, "User " + visit.caller.UserName + " exited KAVRO.");
  SetColor(visit.term, 7);
}

// The caller was gone as soon as the line was open: nothing reaches the
// line, and the account is not touched.
void LostCallerEnding(Visit& visit) {
  LocalLine(visit.term, "\xFE Sorry, we lost the user...maybe we should check the Lost and Found!");
}

// A hand-back the door may not write (a link behind one of its files that
// it may not write through): the caller is told in one line while the line
// is still open, the sysop which file and why.
void TellHandbackRefused(Visit& visit, const HandbackRefusal& refusal) {
  if (visit.term.out.LocalMode || (visit.term.line && visit.term.line->Carrier()))
    PrintLine(visit.term, kHandbackRefusedLine);
  LogAndShow(visit.term, HandbackRefusedAtEnd(refusal));
}

// The hand-over: the files the BBS reads back and the journal committed
// together. When it fails before the rename of the file the host acts on
// (a full disk), the visit's own transfers with the BBS are reversed, the
// BBS finds nothing it reads changed, and the program ends with the error's
// number. When it may not be written at all, the transfers are reversed the
// same way and nothing is written.
int CommonTail(Visit& visit, const RecordFiles& records) {
  const std::vector<HandbackFile> files = VisitHandback(visit);
  // Every name the host may read back is judged, written this time or not:
  // a hand-back is made whole or not at all.
  std::vector<std::string> names = HandbackNames(visit.drop);
  for (const HandbackFile& file : files) names.push_back(file.path);
  const std::optional<HandbackRefusal> refused = RefusedHandback(names);
  if (refused) TellHandbackRefused(visit, *refused);
  visit.term.line_closed = true;
  if (visit.term.line) visit.term.line->Close();
  VisitJournalEnd end =
      refused ? EndVisitWithoutHandover(visit.node_journal.get(), records, LogTo(visit))
              : EndVisitJournal(visit.node_journal.get(), files, records, LogTo(visit));
  visit.journal.Use(nullptr);
  const int rc = end.rc;
  const SystemFailure failure = end.failure;
  // What was handed over stands, even where a later step failed.
  if (rc != 0 && end.handed_over)
    end = EndVisitInOrder(visit.node_journal.get(), true, records, LogTo(visit));
  TellIfJournalKept(visit, end);
  visit.node_journal.reset();
  if (rc != 0) {
    NoteSystemFailure(failure);  // the hand-over's, not its reversal's
    RunTimeError(visit.term.console, rc);
  }
  if (visit.settings.USLOG)
    TransferActivityLog(visit.term.clock, visit.term.console, visit.settings.USAGE,
                        ActivityLogPath(visit.term));
  visit.term.console.Present();
  return 0;
}

// The sysop's options, answered before anything of a visit happens. The
// check writes its report on standard output and changes no file. Any other
// first argument that starts with "--" is a mistyped option, never a drop
// file's name.
std::optional<int> RunOption(Visit& visit, int argc, const char* const* argv) {
  const std::string option = argv[1];
  if (option == "--help" || option == "-h") {
    std::fwrite(HelpText().data(), 1, HelpText().size(), stdout);
    return 0;
  }
  if (option == "--version") {
    std::printf("KAVRO %s (kavro %s)\n", std::string(DoorVersion()).c_str(), KAVRO_PACKAGE_VERSION);
    return 0;
  }
  if (option == "--check") {
    if (argc != 3) {
      std::fprintf(stderr, "Usage: kavro --check DROPFILE\n");
      return 1;
    }
    CheckReport report = CheckSetup(visit, argv[2]);
    std::fwrite(report.text.data(), 1, report.text.size(), stdout);
    std::fflush(stdout);
    return report.exit_code;
  }
  if (option.rfind("--", 0) == 0) {
    std::fprintf(stderr, "kavro: unknown option \"%s\"\n\n", option.c_str());
    std::fwrite(HelpText().data(), 1, HelpText().size(), stderr);
    return 1;
  }
  return std::nullopt;
}

}  // namespace

int RunVisit(Visit& visit, int argc, const char* const* argv) {
  // The serial driver's and output layer's start-up state.
  visit.term.out = OutputState{};
  visit.term.ports = DefaultPortTable();
  visit.caller.Rip = false;
  visit.term.InChat = false;
  SetTimeWindow(visit.term, SecondsOfDay(visit.term.clock), 3600);
  visit.settings.DailyWithdrawLimit = MaxBalance;
  visit.term.ExitNow = false;
  visit.MenuShownBefore = false;
  if (argc > 0) visit.term.program_path = argv[0];

  if (argc < 2 || std::string(argv[1]) == "/?") ShowUsage(visit.term);
  if (std::optional<int> code = RunOption(visit, argc, argv)) return *code;
  visit.door_file_path = argv[1];

  ReadSetup(visit);
  const int irq = ComGetPort(visit.term.ports, OpenedPort(visit.caller)).irq;
  visit.term.out.LocalMode = visit.caller.CallerBps == 0;
  visit.term.console.KnowCaller(CallerReachOf(visit));
  if (!visit.term.out.LocalMode && !OpenCallerLine(visit, irq)) EndProgram(1);
  // Start-up failures above stay where the sysop reads them after the door
  // has ended; from here the sysop's terminal, when there is one, shows
  // the visit.
  AttachConsole(visit);
  RefreshStatusBar(visit.term);

  const RecordFiles records = RecordFiles::In(visit.settings.FPATH, visit.term.clock);
  // A transaction that meets a dead visit's mark puts that visit right
  // first; its lines go where the start's recovery lines go.
  const RecoveryLogHook recovery_lines(LogTo(visit));
  // However the visit stops from here on, it ends in order.
  const OrderlyEndHook in_order(
      [&visit, &records](int exit_code) { PutInOrder(visit, records, exit_code); });
  // While the visit waits, its journal's lease is kept; a lease found lost
  // (the journal's lock gone) ends the visit at its next prompt's wait, as
  // a failing disk does.
  const WaitTickHook keep_lease([&visit] { return visit.journal.KeepLease(true); });
  if (!visit.term.out.LocalMode && !visit.term.line->Carrier()) {
    LostCallerEnding(visit);
    return CommonTail(visit, records);
  }
  StartJournal(visit, records);
  {
    // While the caller is on line, a wait for another node's lock ends when
    // the caller has gone or has no time left, as a prompt's wait does.
    const VisitEndingProbe caller_part([&visit] { return CallerGoneOrOutOfTime(visit.term); });
    // A caller turned away has no account to save; the BBS gets its door
    // file back with the figures the visit started with.
    if (!Greeting(visit)) return CommonTail(visit, records);
    MainLoop(visit);
  }
  NormalEnding(visit);
  return CommonTail(visit, records);
}

}  // namespace kavro
