// The visit driver: the order of everything in one caller's visit, from the
// command line to the exit code the BBS's batch file sees.
#include "core/visit_driver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/info_screens.h"
#include "core/main_menu.h"
#include "core/program_end.h"
#include "games/daily_lotto.h"
#include "host/door_file.h"
#include "log/activity_log.h"
#include "storage/account_file.h"
#include "term/input.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kConfigFile[] = "KAVRO.CFG";

// Values from the door file, then KAVRO.CFG and the caller's level line.
void ReadSetup(Visit& visit) {
  if (auto error = ReadDoorFile(visit.door_file_path, visit.caller)) {
    LocalLine(visit, error->message);
    EndProgram(1);
  }
  ResetTimeWindow(visit);
  ReadConfig(visit);
  ShowStatusLine(visit);
  ReadLevelLines(visit, kConfigFile, visit.caller.SecurityLevel);
  if (!IsTrue(visit.caller.AnsiText)) SwitchLocalConsole(visit);
  visit.out.RipMode = IsTrue(visit.caller.RipText);
}

// The port ComOpen opens for the door file's port number: 0 and numbers
// above 4 stand for COM1 and COM4.
int OpenedPort(const Visit& visit) { return std::clamp<int>(visit.caller.ComPort, 1, 4); }

// The descriptors that carry the caller, so the console does not take the
// caller's own terminal as the sysop's.
std::vector<int> CallerDescriptors(const Visit& visit) {
  if (visit.out.LocalMode) return {};
  const std::string device = ComGetPort(visit.ports, OpenedPort(visit)).device;
  if (device == "STDIO") return {0, 1};
  if (device.rfind("FD:", 0) == 0) {
    if (auto fd = ParseWhole(device.substr(3))) return {*fd};
  }
  return {};
}

// Opens the caller's line; false after the failure lines on the local screen.
bool OpenCallerLine(Visit& visit, int irq) {
  const CallerInfo& c = visit.caller;
  const bool caller_rate = IsTrue(c.CallerRateText);
  const int32_t rate = caller_rate ? c.CallerBps : c.LockedBps;
  visit.line = ComOpen(visit.ports, c.ComPort, rate);
  if (!visit.line) {
    LocalLine(visit, std::string("KAVRO: Unable to open port. (DTE=") +
                         (caller_rate ? "False" : "True") + ")");
    LocalLine(visit, "COM" + IntToText(c.ComPort) + ":" + IntToText(rate) + "N81 IRQ=" +
                         IntToText(irq));
    return false;
  }
  if (!caller_rate)
    LocalLine(visit, "\xFE DTE Locked at " + NumberWithCommas(c.LockedBps) + " bps.  IRQ=" +
                         IntToText(irq));
  return true;
}

void Greeting(Visit& visit) {
  const CallerInfo& c = visit.caller;
  SendText(visit, "Active at ");
  SendText(visit, visit.out.LocalMode ? "CONSOLE" : NumberWithCommas(c.CallerBps) + " bps");
  PrintLine(visit, " on Node " + NumberWithCommas(c.NodeNumber) + ".");

  SetColor(visit, 10);
  SendText(visit, "Please wait, accessing your account...");
  LoadAccount(visit, c.UserName);
  SetColor(visit, 10);
  NewLine(visit);

  const bool new_day = visit.account.LastVisitDay != DayNumber(visit.clock);
  if (visit.settings.DISPL && new_day) ShowDisplayFile(visit, "KAVRO");
  ShowRipScreen(visit, "KVRCTRL");

  SetColor(visit, 10);
  NewLine(visit);
  SendText(visit, "Welcome ");
  SetColor(visit, 3);
  SendText(visit, c.GreetingName);
  SetColor(visit, 10);
  PrintLine(visit, " to KAVRO! (2.10/RIP)");
  LogEvent(visit, true, "User " + c.UserName + " entered KAVRO!");

  if (ShowSponsors(visit, visit.settings.FPATH + "SUPPORT.BBS", 10, 14) && visit.StatusShown) {
    ShowStatusLine(visit);
    RefreshStatusBar(visit);
  }
  NewLine(visit);
  SetColor(visit, 11);

  visit.SpecialEffects = false;
  if (!visit.out.RipMode) {
    SendText(visit, "Do you want Special Effects? ");
    visit.SpecialEffects = AskYesNo(visit, false);
  }
  DailyLotto(visit);
}

void MainLoop(Visit& visit) {
  do {
    if (visit.MenuShownBefore) {
      ClearScreen(visit);
      ShowRipScreen(visit, "KVRCTRL");
    }
    visit.MenuShownBefore = true;
    if (!visit.ExitNow) {
      ShowRipScreen(visit, "KVRMAIN");
      NewLine(visit);
      NewLine(visit);
      ShowBalance(visit);
      NewLine(visit);
      if (!visit.out.RipMode) {
        ShowMenuLines(visit);
        NewLine(visit);
      }
      ShowDailyLimit(visit);
    }
    if (!visit.ExitNow) ShowTimeOn(visit);
  } while (!MainMenu(visit));
}

void NormalEnding(Visit& visit) {
  if (visit.ExitNow) LogEvent(visit, false, "TO: Timeout/Out of Time occured.");
  SetColor(visit, 10);
  NewLine(visit);
  NewLine(visit);
  SaveAccount(visit);
  PrintLine(visit, "Thank you " + visit.caller.GreetingName + ", and come again!");
  LogEvent(visit, true, "User " + visit.caller.UserName + " exited KAVRO.");
  SetColor(visit, 7);
}

// The caller was gone as soon as the line was open: nothing reaches the
// line, and the account is not touched.
void LostCallerEnding(Visit& visit) {
  LocalLine(visit, "\xFE Sorry, we lost the user...maybe we should check the Lost and Found!");
}

int CommonTail(Visit& visit) {
  if (visit.line) visit.line->Close();
  if (int error = WriteDoorFile(visit.door_file_path, visit.caller)) RunTimeError(visit, error);
  if (visit.settings.USLOG)
    TransferActivityLog(visit, visit.settings.USAGE, ActivityLogPath(visit));
  visit.console.Present();
  return 0;
}

}  // namespace

int RunVisit(Visit& visit, int argc, const char* const* argv) {
  // The serial driver's and output layer's start-up state.
  visit.out = OutputState{};
  visit.ports = DefaultPortTable();
  visit.caller.RipText = "NONE";
  visit.InChat = false;
  SetTimeWindow(visit, SecondsOfDay(visit.clock), 3600);
  visit.settings.DailyWithdrawLimit = MaxBalance;
  visit.ExitNow = false;
  visit.MenuShownBefore = false;
  if (argc > 0) visit.program_path = argv[0];

  if (argc < 2 || std::string(argv[1]) == "/?") ShowUsage(visit);
  visit.door_file_path = argv[1];

  ReadSetup(visit);
  const int irq = ComGetPort(visit.ports, OpenedPort(visit)).irq;
  visit.out.LocalMode = visit.caller.CallerBps == 0;
  if (!visit.out.LocalMode && !OpenCallerLine(visit, irq)) EndProgram(1);
  // Start-up failures above stay on standard error; from here the sysop's
  // terminal, when there is one, shows the visit.
  std::vector<int> caller_fds = CallerDescriptors(visit);
  visit.console.AttachTerminal(caller_fds.data(), static_cast<int>(caller_fds.size()));
  RefreshStatusBar(visit);

  if (!visit.out.LocalMode && !visit.line->Carrier()) {
    LostCallerEnding(visit);
    return CommonTail(visit);
  }
  Greeting(visit);
  MainLoop(visit);
  NormalEnding(visit);
  return CommonTail(visit);
}

}  // namespace kavro
