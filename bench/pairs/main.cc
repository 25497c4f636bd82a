// The door's figures, each beside its baseline from the same run, in
// interleaved rounds so that a drift of the machine's speed moves both:
//
//   display-pipe  a 1 MiB display file (KAVRO.ANS, the news of a caller's
//                 first visit of the day) on a pipe: the door from exec
//                 until its pause after the file has arrived, against
//                 `cat` of the same file into a pipe from exec to the end
//                 of the data; both also from the arrival of the file's
//                 first line to that of its last bytes (the file alone),
//                 and both with an empty file (their start-up). The same
//                 reader drains every side.
//   display-tcp   the same on a loopback TCP connection: the door's line
//                 is FD:3, cat's standard output the socket. Both sides
//                 send the file's own bytes (CHSET=CP437, TELNT=OFF).
//   visit-end     a scripted visit with one time deposit: from the "Q" at
//                 the main menu until the door has exited, against exec
//                 until the greeting of the same visit.
//   visit-rss     the same visit's peak resident set (ru_maxrss), and that
//                 of a plain visit (the menu, Q), against `cat` of a record
//                 file started the same way, and the goal.
//   nodes-end, stop-waits, slots: see nodes.cc.
//
// Every run checks that it did what it says: the pause came after the
// whole file, cat's output is the file, the deposit is in the account and
// off the door file, the visit ended with exit code 0.
// Usage: kavro_pairs FIGURE [ROUNDS] (default 15, one more warm-up round
// not counted). KAVRO_BINARY names the door (default: kavro beside this
// program); KAVRO_PAIRS_CFG gives KAVRO.CFG lines, separated by ";", that
// replace the figure's own lines of the same key or add to them (e.g.
// "TELNT=ON;CHSET=UTF8").
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "nodes.h"

namespace kavro_pairs {
namespace {

constexpr size_t kDisplayBytes = 1024 * 1024;
constexpr int kTimeoutMs = 20000;
constexpr long kGoalRssKib = 4096;
constexpr char kPause[] = "< ENTER >";

// The socket as the door's FD:3 (its standard input and output /dev/null),
// or as cat's standard output.
Link TcpLink(bool for_door) {
  TcpPair pair = MakeTcpPair();
  Link l;
  l.caller_read = l.caller_write = pair.caller;
  if (for_door) {
    l.door_fd3 = pair.door;
  } else {
    l.door_out = pair.door;
  }
  return l;
}

// The times of one display run from exec: until the file's first line
// arrived, until its last bytes arrived, and until the end (the door: its
// pause after the file; cat: the end of the data).
struct DisplayTimes {
  double first_ms = 0;
  double last_ms = 0;
  double all_ms = 0;
};

constexpr char kFirstLine[] = "Line 00001";

// The file's last line, which both sides send as it is.
constexpr char kLastLine[] = "End of the display file";

DisplayTimes DoorDisplay(bool tcp, const std::string& file_bytes) {
  BbsDir bbs;
  bbs.WriteVisit(Config({tcp ? "PORT1=FD:3" : "PORT1=STDIO", "CHSET=CP437",
                         tcp ? "TELNT=OFF" : "TELNT=AUTO"}));
  bbs.Write("KAVRO.USR", RecordFromYesterday("JOHN DOE"));
  bbs.Write("KAVRO.ANS", file_bytes);
  Link link = tcp ? TcpLink(true) : PipeLink();
  Spawned s = Spawn({DoorBinary(), bbs.File("SFDOORS.DAT")}, bbs.path(), link.door_in,
                    link.door_out, link.door_fd3, bbs.File("stderr"));
  link.CloseDoorSide();
  DisplayTimes t;
  CallerReader reader(link.caller_read);
  if (!file_bytes.empty()) {
    if (!reader.Expect(kFirstLine, kTimeoutMs)) {
      Fail("the file's first line never came: " + bbs.Read("stderr"));
    }
    t.first_ms = MsSince(s.started);
    if (!reader.Expect(kLastLine, kTimeoutMs)) {
      Fail("the file's last bytes never came: " + bbs.Read("stderr"));
    }
    t.last_ms = MsSince(s.started);
  }
  const bool paused = reader.Expect(kPause, kTimeoutMs);
  t.all_ms = MsSince(s.started);
  if (!paused) Fail("the door's pause never came; its error output: " + bbs.Read("stderr"));
  // The whole file reached the caller before the pause (its lines leave
  // with LF CR instead of CR LF, so no fewer bytes).
  if (reader.received() < file_bytes.size()) {
    Fail("the pause came after " + std::to_string(reader.received()) + " bytes only");
  }
  // The caller hangs up at the pause.
  if (tcp) shutdown(link.caller_read, SHUT_RDWR);
  link.CloseAll();
  Reaped reaped;
  if (!Reap(s.pid, kTimeoutMs, reaped)) Fail("the door did not end after the hang-up");
  return t;
}

DisplayTimes CatDisplay(bool tcp, const std::string& file_bytes) {
  BbsDir bbs;
  bbs.Write("KAVRO.ANS", file_bytes);
  Link link = tcp ? TcpLink(false) : PipeLink();
  Spawned s = Spawn({"/bin/cat", bbs.File("KAVRO.ANS")}, bbs.path(), -1, link.door_out, -1,
                    bbs.File("stderr"));
  link.CloseDoorSide();
  // The same reads as the door's, looking for the same texts; the file
  // does not hold the pause's, so the second read goes to the end of data.
  DisplayTimes t;
  CallerReader reader(link.caller_read);
  if (!file_bytes.empty()) {
    if (!reader.Expect(kFirstLine, kTimeoutMs)) Fail("cat's output lacks the file's first line");
    t.first_ms = MsSince(s.started);
    if (!reader.Expect(kLastLine, kTimeoutMs)) Fail("cat's output lacks the file's end");
    t.last_ms = MsSince(s.started);
  }
  const bool paused = reader.Expect(kPause, kTimeoutMs);
  t.all_ms = MsSince(s.started);
  if (paused || reader.received() != file_bytes.size()) Fail("cat's output is not the file");
  link.CloseAll();
  Reaped reaped;
  if (!Reap(s.pid, kTimeoutMs, reaped)) Fail("cat did not end");
  return t;
}

int Display(bool tcp, int rounds) {
  const std::string file = MakeDisplayFile(kDisplayBytes);
  std::vector<Series> series = {{"door, 1 MiB KAVRO.ANS: exec to its pause", "ms", {}},
                                {"cat of that file: exec to end of data", "ms", {}},
                                {"door: the file's first line to its last", "ms", {}},
                                {"cat: the file's first line to its last", "ms", {}},
                                {"door, empty KAVRO.ANS: exec to its pause", "ms", {}},
                                {"cat of an empty file: exec to end", "ms", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const DisplayTimes door = DoorDisplay(tcp, file);
    const DisplayTimes cat = CatDisplay(tcp, file);
    const DisplayTimes door_empty = DoorDisplay(tcp, "");
    const DisplayTimes cat_empty = CatDisplay(tcp, "");
    if (round == 0) continue;  // the warm-up
    const double row[] = {door.all_ms, cat.all_ms, door.last_ms - door.first_ms,
                          cat.last_ms - cat.first_ms, door_empty.all_ms, cat_empty.all_ms};
    for (size_t i = 0; i < series.size(); ++i) series[i].samples.push_back(row[i]);
  }
  PrintFigure(std::string("1 MiB display file over ") + (tcp ? "loopback TCP" : "a pipe"), series,
              {{0, 1}, {2, 3}, {4, 1}});
  return 0;
}

// One scripted visit with a deposit of five minutes, checked.
struct VisitFigures {
  double greeting_ms = 0;  // exec until "to KAVRO!" arrived
  double end_ms = 0;       // "q" at the main menu until the door was reaped
  long max_rss_kib = 0;
};

void Expect(CallerReader& reader, const std::string& text, const BbsDir& bbs) {
  if (!reader.Expect(text, kTimeoutMs)) {
    Fail("waiting for \"" + text + "\"; the door's error output: " + bbs.Read("stderr"));
  }
}

int32_t MinutesOf(const std::string& record) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= static_cast<uint32_t>(static_cast<uint8_t>(record[41 + i])) << (8 * i);
  }
  return static_cast<int32_t>(v);
}

VisitFigures DepositVisit(bool deposit = true) {
  BbsDir bbs;
  // A host that reads the door file's figures back takes the deposit off
  // the caller's time.
  bbs.WriteVisit(Config({"PORT1=STDIO", "HOSTB=OTHER", "XFERS=ON"}));
  bbs.Write("KAVRO.USR", RecordFromYesterday("JOHN DOE"));
  Link link = PipeLink();
  Spawned s = Spawn({DoorBinary(), bbs.File("SFDOORS.DAT")}, bbs.path(), link.door_in,
                    link.door_out, -1, bbs.File("stderr"));
  link.CloseDoorSide();
  VisitFigures f;
  CallerReader reader(link.caller_read);
  Expect(reader, "to KAVRO!", bbs);
  f.greeting_ms = MsSince(s.started);
  std::vector<std::pair<std::string, std::string>> steps = {
      {"[y/N]", "n"},
      {"Daily Lotto? ", "n"},
      {"MAIN MENU >", "t"},
      {"(D)eposit or (W)ithdraw: ", "d"},
      {"Amount: ", "5\r"},
      {kPause, "\r"},
      {"MAIN MENU >", ""}};
  if (!deposit) steps = {{"[y/N]", "n"}, {"Daily Lotto? ", "n"}, {"MAIN MENU >", ""}};
  for (const auto& [wait_for, type] : steps) {
    Expect(reader, wait_for, bbs);
    if (!type.empty()) WriteAll(link.caller_write, type);
  }
  const Clock::time_point quit = Clock::now();
  WriteAll(link.caller_write, "q");
  // The door has ended when its line reaches the end of the data and the
  // process is reaped.
  if (!reader.ToEnd(kTimeoutMs)) Fail("the door's line stayed open after Q");
  Reaped reaped;
  if (!Reap(s.pid, kTimeoutMs, reaped)) Fail("the door did not end after Q");
  f.end_ms = MsSince(quit);
  f.max_rss_kib = reaped.max_rss_kib;
  link.CloseAll();
  if (!WIFEXITED(reaped.status) || WEXITSTATUS(reaped.status) != 0) {
    Fail("the visit ended with status " + std::to_string(reaped.status) + ": " + bbs.Read("stderr"));
  }
  // The deposit is in the account, and off the caller's time on the BBS.
  const std::string usr = bbs.Read("KAVRO.USR");
  const std::vector<std::string> door = bbs.Lines("SFDOORS.DAT");
  const int32_t moved = deposit ? 5 : 0;
  if (usr.size() != 61 || MinutesOf(usr) != moved) Fail("the account does not hold the deposit");
  if (door.size() < 16 || door[15] != std::to_string(-60 * moved)) {
    Fail("the door file does not give up the deposit");
  }
  return f;
}

long CatRss() {
  BbsDir bbs;
  bbs.Write("KAVRO.USR", std::string(61, 'x'));
  Link link = PipeLink();
  Spawned s = Spawn({"/bin/cat", bbs.File("KAVRO.USR")}, bbs.path(), -1, link.door_out, -1,
                    bbs.File("stderr"));
  link.CloseDoorSide();
  CallerReader reader(link.caller_read);
  if (!reader.ToEnd(kTimeoutMs)) Fail("cat did not end its output");
  link.CloseAll();
  Reaped reaped;
  if (!Reap(s.pid, kTimeoutMs, reaped)) Fail("cat did not end");
  return reaped.max_rss_kib;
}

int VisitEnd(int rounds) {
  std::vector<Series> series = {{"door, Q at the menu to exit", "ms", {}},
                                {"door, exec to greeting", "ms", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const VisitFigures f = DepositVisit();
    if (round == 0) continue;
    series[0].samples.push_back(f.end_ms);
    series[1].samples.push_back(f.greeting_ms);
  }
  PrintFigure("End of a visit (one time deposit, checked) against exec to its greeting", series,
              {{0, 1}});
  return 0;
}

int VisitRss(int rounds) {
  std::vector<Series> series = {{"door, visit with one deposit, ru_maxrss", "KiB", {}},
                                {"door, plain visit (menu, Q), ru_maxrss", "KiB", {}},
                                {"cat of KAVRO.USR, ru_maxrss", "KiB", {}},
                                {"goal", "KiB", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const VisitFigures f = DepositVisit();
    const VisitFigures plain = DepositVisit(false);
    const long cat = CatRss();
    if (round == 0) continue;
    series[0].samples.push_back(static_cast<double>(f.max_rss_kib));
    series[1].samples.push_back(static_cast<double>(plain.max_rss_kib));
    series[2].samples.push_back(static_cast<double>(cat));
    series[3].samples.push_back(static_cast<double>(kGoalRssKib));
  }
  PrintFigure("Peak resident set of a visit with one time deposit and of a plain one (checked)",
              series, {{0, 3}, {1, 3}});
  return 0;
}

}  // namespace
}  // namespace kavro_pairs

int main(int argc, char** argv) {
  using namespace kavro_pairs;
  const std::string figure = argc > 1 ? argv[1] : "";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  if (rounds < 1) Fail("ROUNDS must be at least 1");
  std::printf("door: %s\n\n", DoorBinary().c_str());
  if (figure == "display-pipe") return Display(false, rounds);
  if (figure == "display-tcp") return Display(true, rounds);
  if (figure == "visit-end") return VisitEnd(rounds);
  if (figure == "visit-rss") return VisitRss(rounds);
  const int arg3 = argc > 3 ? std::atoi(argv[3]) : 0;
  const int arg4 = argc > 4 ? std::atoi(argv[4]) : 0;
  if (figure == "nodes-end") return NodesEnd(rounds, arg3 > 0 ? arg3 : 64);
  if (figure == "stop-waits") return StopWaits(rounds);
  if (figure == "slots") return Slots(rounds, arg3 > 0 ? arg3 : 32, arg4 > 0 ? arg4 : 5);
  std::fprintf(stderr,
               "usage: %s display-pipe|display-tcp|visit-end|visit-rss|stop-waits [ROUNDS]\n"
               "       %s nodes-end [ROUNDS] [NODES]\n"
               "       %s slots [ROUNDS] [NODES] [PULLS]\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
