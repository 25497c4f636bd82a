// Where the headless local screen's lines go, with the outlets kept by the
// test: standard error as plain text when it is not the caller's, else the
// activity log before its move, nothing of the move, and syslog otherwise.
#include "term/console/local_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro {
namespace {

struct Outlets {
  std::string standard_error;
  std::string standard_output;
  std::vector<std::string> log;  // "path|line"
  std::vector<std::string> syslog;
  bool log_writable = true;

  LocalLineOutlets Make() {
    LocalLineOutlets out;
    out.standard_error = [this](std::string_view text) { standard_error += text; };
    out.standard_output = [this](std::string_view text) { standard_output += text; };
    out.activity_log = [this](const std::string& path, std::string_view line) {
      if (!log_writable) return false;
      log.push_back(path + "|" + std::string(line));
      return true;
    };
    out.syslog = [this](std::string_view text) { syslog.emplace_back(text); };
    return out;
  }
};

TEST(PlainLocalText, IsUtf8WithoutBellsOrControlBytes) {
  EXPECT_EQ(PlainLocalText("\a\a\a\xFE Error code was: 5"), "\xE2\x96\xA0 Error code was: 5");
  // An escape sequence is shown, never obeyed.
  EXPECT_EQ(PlainLocalText("\x1b[2J\x9b" "1m\r"), "\xE2\x86\x90[2J\xC2\xA2" "1m\xE2\x99\xAA");
  for (unsigned char c : PlainLocalText(std::string("\x01\x1b\x7f\x07", 4))) EXPECT_GE(c, 0x20);
}

TEST(LocalLineRouter, OnAStandardErrorOfItsOwnEachLineIsPlainTextWithTheNode) {
  Outlets o;
  LocalLineRouter router(o.Make(), false);
  router.Route("Unable to load BBS file \"DOOR.SYS\".", LocalKind::kNote);
  router.KnowVisit(3, "/data/KVRLOG.3");
  router.Route("\xFE DTE Locked at 57,600 bps.  IRQ=4", LocalKind::kNote);
  router.Route("RC: journal of node 2 put right.", LocalKind::kLogged);
  router.Route("", LocalKind::kNote);
  router.ActivityLogMoving();
  router.Route("[*]", LocalKind::kProgress);
  router.Route("Usage: ", LocalKind::kAnswer);
  EXPECT_EQ(o.standard_error,
            "kavro: Unable to load BBS file \"DOOR.SYS\".\n"
            "kavro: node 3: \xE2\x96\xA0 DTE Locked at 57,600 bps.  IRQ=4\n"
            "kavro: node 3: RC: journal of node 2 put right.\n"
            "kavro: node 3: [*]\n");
  // The usage screen answers on standard output, as it was asked.
  EXPECT_EQ(o.standard_output, "Usage: \n");
  EXPECT_TRUE(o.log.empty());
  EXPECT_TRUE(o.syslog.empty());
}

TEST(LocalLineRouter, WhenStandardErrorIsTheCallersLineNothingGoesThere) {
  Outlets o;
  LocalLineRouter router(o.Make(), true);
  router.Route("Unable to load BBS file \"DOOR.SYS\".", LocalKind::kNote);  // no log yet
  router.KnowVisit(3, "/data/KVRLOG.3");
  router.Route("\a\xFE DTE Locked at 57,600 bps.  IRQ=4", LocalKind::kNote);
  router.Route("RC: journal of node 2 put right.", LocalKind::kLogged);  // in the log already
  o.log_writable = false;
  router.Route("[USER HUNG-UP]", LocalKind::kNote);
  o.log_writable = true;
  router.ActivityLogMoving();
  router.Route("[*]", LocalKind::kProgress);
  router.Route("Transfering /data/KVRLOG.3 to /bbs/CALLERS.TMP...Done. [4 Line(s)]",
               LocalKind::kProgress);
  router.Route("Log file not saved...", LocalKind::kNote);
  router.Route("KAVRO 2.10/RIP", LocalKind::kAnswer);

  EXPECT_EQ(o.standard_error, "");
  // The log keeps the door's own bytes, less the bell.
  EXPECT_EQ(o.log, std::vector<std::string>{"/data/KVRLOG.3|\xFE DTE Locked at 57,600 bps.  IRQ=4"});
  EXPECT_EQ(o.syslog, (std::vector<std::string>{"Unable to load BBS file \"DOOR.SYS\".",
                                                 "node 3: [USER HUNG-UP]",
                                                 "node 3: Log file not saved..."}));
  EXPECT_EQ(o.standard_output, "KAVRO 2.10/RIP\n");
}

TEST(LocalLineRouter, WithoutAnActivityLogTheCallersStandardErrorMeansSyslog) {
  Outlets o;
  LocalLineRouter router(o.Make(), true);
  router.KnowVisit(4, "");  // USLOG off
  router.Route("[USER HUNG-UP]", LocalKind::kNote);
  router.SetStandardErrorIsCallers(false);  // the caller turned out to be elsewhere
  router.Route("[USER HUNG-UP]", LocalKind::kNote);
  EXPECT_EQ(o.syslog, std::vector<std::string>{"node 4: [USER HUNG-UP]"});
  EXPECT_EQ(o.standard_error, "kavro: node 4: [USER HUNG-UP]\n");
}

// A failure that ends the visit is the sysop's to read after the door has
// ended: on standard error and in the activity log; when standard error is
// the caller's, in the log, else syslog; never in a log being moved.
TEST(LocalLineRouter, AFailureGoesToStandardErrorAndTheLogOrToSyslog) {
  const std::string failure = "cannot open /data/KAVRO.USR: Permission denied";
  struct Case {
    const char* what;
    bool callers;
    bool log_writable;
    bool moving;
    std::string standard_error;
    std::vector<std::string> log;
    std::vector<std::string> syslog;
  };
  const Case cases[] = {
      {.what = "standard error of its own", .callers = false, .log_writable = true, .moving = false,
       .standard_error = "kavro: node 3: " + failure + "\n", .log = {"/data/KVRLOG.3|" + failure},
       .syslog = {}},
      {.what = "no log to write", .callers = false, .log_writable = false, .moving = false,
       .standard_error = "kavro: node 3: " + failure + "\n", .log = {}, .syslog = {}},
      {.what = "the caller's standard error", .callers = true, .log_writable = true, .moving = false,
       .standard_error = "", .log = {"/data/KVRLOG.3|" + failure}, .syslog = {}},
      {.what = "the caller's, no log", .callers = true, .log_writable = false, .moving = false,
       .standard_error = "", .log = {}, .syslog = {"node 3: " + failure}},
      {.what = "the caller's, the log being moved", .callers = true, .log_writable = true,
       .moving = true, .standard_error = "", .log = {}, .syslog = {"node 3: " + failure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outlets o;
    o.log_writable = c.log_writable;
    LocalLineRouter router(o.Make(), c.callers);
    router.KnowVisit(3, "/data/KVRLOG.3");
    if (c.moving) router.ActivityLogMoving();
    router.Route(failure, LocalKind::kFailure);
    EXPECT_EQ(o.standard_error, c.standard_error);
    EXPECT_EQ(o.log, c.log);
    EXPECT_EQ(o.syslog, c.syslog);
  }
}

// Once the caller is known, a failure read outside the caller's own log
// says whose visit it was; the log is the visit's already.
TEST(LocalLineRouter, AFailureNamesTheCallerWhereverItIsReadButInTheActivityLog) {
  const std::string failure = "cannot open /data/KAVRO.USR: Permission denied";
  for (const bool callers : {false, true}) {
    SCOPED_TRACE(callers ? "the caller's standard error" : "standard error of its own");
    Outlets o;
    o.log_writable = false;
    LocalLineRouter router(o.Make(), callers);
    router.KnowVisit(3, "/data/KVRLOG.3", "JOHN DOE");
    router.Route(failure, LocalKind::kFailure);
    router.Route("[USER HUNG-UP]", LocalKind::kNote);
    if (callers) {
      EXPECT_EQ(o.standard_error, "");
      EXPECT_EQ(o.syslog, (std::vector<std::string>{"node 3: the visit of JOHN DOE: " + failure,
                                                    "node 3: [USER HUNG-UP]"}));
    } else {
      EXPECT_EQ(o.standard_error,
                "kavro: node 3: the visit of JOHN DOE: " + failure + "\nkavro: node 3: [USER HUNG-UP]\n");
    }
  }
  Outlets logged;
  LocalLineRouter router(logged.Make(), true);
  router.KnowVisit(3, "/data/KVRLOG.3", "JOHN DOE");
  router.Route(failure, LocalKind::kFailure);
  EXPECT_EQ(logged.log, (std::vector<std::string>{"/data/KVRLOG.3|" + failure}));
}

}  // namespace
}  // namespace kavro
