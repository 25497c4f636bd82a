// KAVRO.CFG read from real files: the defaults, each kind of key, the
// line rules, and the security-level lines.
#include "core/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "core/check_report.h"
#include "core/config_check.h"
#include "testing/temp_dir.h"
#include "testing/test_visit.h"

namespace kavro {
namespace {

// Writes small configuration files into a temporary directory, reads them with the real readers
// and compares the resulting visit. ReadConfigText runs the whole KEY=value read and ReadLevels
// only the level lines, both on the fixture's visit; the big tables use a new visit for each row
// or set the starting values again first. Settings are often given values other than the defaults
// before a read, so that a reset can be told from a value left alone. The closing test ties the
// reader to the key table of the configuration check.
class ConfigTest : public testing::Test {
 protected:
  // The default EPATH and USAGE are built from this directory. It ends in "/" here; tests about
  // separators replace it with one that does not.
  ConfigTest() { visit().caller.HostDirectory = "/bbs/"; }

  Visit& visit() { return test_.visit; }
  Settings& settings() { return test_.visit.settings; }
  // Replaces the file and reads it in full, so a second call in one test shows what the new file
  // alone gives.
  void ReadConfigText(const std::string& text) {
    dir_.Write("KAVRO.CFG", text);
    ReadConfigFile(visit(), path_);
  }
  // Leaves out the KEY=value read, so values the level lines do not set stay as the test left
  // them.
  void ReadLevels(const std::string& text, uint16_t level) {
    dir_.Write("KAVRO.CFG", text);
    ReadLevelLines(visit(), path_, level);
  }

  TestVisit test_;
  TempDir dir_;
  // Must stay below dir_: members are initialized in the order they are declared, and this one
  // calls dir_.
  std::string path_ = dir_.File("KAVRO.CFG");
};

TEST_F(ConfigTest, MissingFileLeavesTheDefaults) {
  // No "/" at the end, so the expectations can show whether a separator was added.
  visit().caller.HostDirectory = "/bbs";
  // Values that differ from the defaults, so the checks below prove that the read restores the
  // defaults even when the file cannot be found. The withdraw limit is the exception and must keep
  // its 60.
  settings().JKPOT = 999;
  settings().LOTTO = true;
  settings().DailyWithdrawLimit = 60;
  ReadConfigFile(visit(), dir_.File("NOFILE.CFG"));
  const Settings& s = settings();
  EXPECT_EQ(s.JKPOT, 50);
  EXPECT_FALSE(s.LOTTO);
  for (bool flag : {s.GROUP, s.SLOTS, s.MONEY, s.BYTES, s.USLOG, s.DISPL, s.CURSR}) {
    EXPECT_TRUE(flag);
  }
  EXPECT_EQ(s.FPATH, "");
  EXPECT_EQ(s.EPATH, "/bbs");  // exactly door line 9, no separator added
  // The file name is joined directly to the directory, without a separator between them.
  EXPECT_EQ(s.USAGE, "/bbsCALLERS.TMP");
  EXPECT_EQ(s.MDAYS, 30);
  EXPECT_EQ(s.MRATE, 0.15);
  EXPECT_EQ(s.DailyWithdrawLimit, 60);  // the level lines' business
  ReadLevelLines(visit(), dir_.File("NOFILE.CFG"), 10);
  // The level read resets the limit even without a file, so the 60 does not survive this call.
  EXPECT_EQ(s.DailyWithdrawLimit, MaxBalance);
}

// The caller's connection keys are kept as written; the caller's line reads
// them (unknown words leave its defaults).
TEST_F(ConfigTest, TheConnectionKeysAreKeptAsWritten) {
  // Checked before any read: the defaults are already there in a new visit.
  EXPECT_EQ(settings().TELNT, "AUTO");
  EXPECT_EQ(settings().CHSET, "AUTO");
  ReadConfigText("TELNT=off\r\nCHSET=UTF8\r\n");
  EXPECT_EQ(settings().TELNT, "off");
  EXPECT_EQ(settings().CHSET, "UTF8");
  // A file without the two keys brings back "AUTO"; nothing carries over from the previous read.
  ReadConfigText("JKPOT=60\r\n");
  EXPECT_EQ(settings().TELNT, "AUTO");
  EXPECT_EQ(settings().CHSET, "AUTO");
}

// The counterpart of the missing file: once a file is opened, even an empty one, EPATH gains its
// "/". USAGE still lacks it, so the default log path is formed from the directory as given, and an
// empty FPATH gains nothing.
TEST_F(ConfigTest, AnEmptyFileAddsTheSeparators) {
  visit().caller.HostDirectory = "/bbs";
  ReadConfigText("");
  EXPECT_EQ(settings().EPATH, "/bbs/");
  EXPECT_EQ(settings().FPATH, "");
  EXPECT_EQ(settings().USAGE, "/bbsCALLERS.TMP");
}

TEST_F(ConfigTest, LinesAndValues) {
  // Each row pairs the text of a file with the check to run on the visit after reading it, so rows
  // can look at different settings.
  struct Case {
    const char* file;
    std::function<void(const Visit&)> expect;
  };
  // A JKPOT of 50 in a row means the line was ignored and the default stands. Numbers are cut to
  // the width of their setting: JKPOT keeps 16 bits with a sign, so 70000 gives 4464 and 40000
  // gives -25536; WIN keeps 16 bits without one, so 40000 stays and -1 gives 65535; MDAYS keeps 8
  // bits, so 300 gives 44. Where a key is repeated, the last value that converts wins.
  const Case cases[] = {
      {.file = "JKPOT=75;remark\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "JKPOT=75 ; remark\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "JKPOT=75   \r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 50); }},
      {.file = "JKPOT = 75\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 50); }},
      {.file = "   JKPOT=75\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "\b JKPOT=75\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "\tJKPOT=75\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 50); }},
      {.file = "JKPOT=  75\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "jkpot=75\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 50); }},
      {.file = "JKPOT=7x\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 50); }},
      {.file = "JKPOT=75\r\nJKPOT=80\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 80); }},
      {.file = "JKPOT=75\r\nJKPOT=8O\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 75); }},
      {.file = "JKPOT=70000\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 70000 - 65536); }},
      {.file = "JKPOT=40000\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, 40000 - 65536); }},
      {.file = "JKPOT=-5\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.JKPOT, -5); }},
      {.file = "WIN00=40000\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.WIN[0], 40000); }},
      {.file = "WIN17=-1\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.WIN[15], 65535); }},
      {.file = "MDAYS=300\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.MDAYS, 44); }},
      {.file = "MDAYS=-1\r\n", .expect = [](const Visit& v) { EXPECT_EQ(v.settings.MDAYS, 255); }},
      {.file = "MRATE=0.10\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.MRATE, 0.10); }},
      {.file = "GRATE=.03;weekly\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.GRATE, 0.03); }},
      {.file = "LRATE=most\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.LRATE, 0.85); }},
      {.file = "LOTTO=1\r\n", .expect = [](const Visit& v) { EXPECT_TRUE(v.settings.LOTTO); }},
      {.file = "LOTTO=0\r\n", .expect = [](const Visit& v) { EXPECT_FALSE(v.settings.LOTTO); }},
      {.file = "LOTTO=No\r\n", .expect = [](const Visit& v) { EXPECT_TRUE(v.settings.LOTTO); }},
      {.file = "GROUP=0ff\r\n", .expect = [](const Visit& v) { EXPECT_FALSE(v.settings.GROUP); }},
      {.file = "USLOG= 0\r\n", .expect = [](const Visit& v) { EXPECT_TRUE(v.settings.USLOG); }},
      {.file = "USAGE=A.B\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.USAGE, "/bbs/CALLERS.TMP"); }},
      {.file = "USAGE=/log/CALLERS.LOG\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.USAGE, "/log/CALLERS.LOG"); }},
      {.file = "USAGE=ABCD\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.USAGE, "ABCD"); }},
      {.file = "FPATH=/door\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.FPATH, "/door/"); }},
      {.file = "FPATH=/door/\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.FPATH, "/door/"); }},
      {.file = "FPATH=/door\r\nFPATH=\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.FPATH, "/door/"); }},
      // An EPATH line does not move the default usage log.
      {.file = "EPATH=/events\r\n",
       .expect =
           [](const Visit& v) {
             // Both are checked together because USAGE defaults to a path in the host directory
             // and must not follow EPATH to "/events/".
             EXPECT_EQ(v.settings.EPATH, "/events/");
             EXPECT_EQ(v.settings.USAGE, "/bbs/CALLERS.TMP");
           }},
      {.file = "IRQC2=5\r\n",
       .expect =
           [](const Visit& v) {
             // The key's digit counts ports from 1 and the table from 0, so IRQC2 lands in entry
             // 1. The base address has to keep its value, since the key sets the interrupt number
             // alone.
             EXPECT_EQ(v.term.ports.ports[1].irq, 5);
             EXPECT_EQ(v.term.ports.ports[1].base, 0x2F8);
           }},
      {.file = "IRQC4=70000\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[3].irq, 4464); }},
      {.file = "IRQC1=x\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[0].irq, 4); }},
      {.file = "PORT1=STDIO\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[0].device, "STDIO"); }},
      {.file = "PORT2=FD:3\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[1].device, "FD:3"); }},
      {.file = "PORT3=/dev/ttyUSB0 ;modem\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[2].device, "/dev/ttyUSB0"); }},
      // No PORTn line names no device.
      {.file = "PORT4=\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.term.ports.ports[3].device, ""); }},
      {.file = "CONSL=/dev/tty ; the sysop's own\r\nSHELL=/bin/bash\r\n",
       .expect =
           [](const Visit& v) {
             // The blank before the ";" must go along with the remark, otherwise the path would
             // end in a space and name another device.
             EXPECT_EQ(v.settings.CONSL, "/dev/tty");
             EXPECT_EQ(v.settings.SHELL, "/bin/bash");
           }},
      // A program or terminal without its directory names none.
      {.file = "CONSL=pts/3\r\nSHELL=bash\r\n",
       .expect =
           [](const Visit& v) {
             EXPECT_EQ(v.settings.CONSL, "");
             EXPECT_EQ(v.settings.SHELL, "");
           }},
      // not a KEY=value line
      {.file = "*10,30,14,0.10,0.03,\r\n",
       .expect = [](const Visit& v) { EXPECT_EQ(v.settings.MDAYS, 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new visit for each row keeps a port or setting changed by one row from deciding the result
    // of the next.
    TestVisit fresh;
    fresh.visit.caller.HostDirectory = "/bbs/";
    dir_.Write("KAVRO.CFG", c.file);
    ReadConfigFile(fresh.visit, path_);
    c.expect(fresh.visit);
  }
}

// Gives each key within a group its own number, so two keys that write to each other's setting
// would show up as a mismatch.
TEST_F(ConfigTest, EveryNumericKeyReachesItsSetting) {
  std::string file;
  // The order must match that of the minutes array below: entry i is written as 100 + i and
  // expected back at the same place, from JKPOT at 100 to LGANT at 115.
  const char* minute_keys[] = {"JKPOT", "DLOT1", "DLOT2", "DLOT3", "DLOT4", "SLWN1",
                               "SLWN2", "SLWN3", "SLWN4", "LOWN1", "LOWN2", "LOWN3",
                               "LGWIN", "SLANT", "LOANT", "LGANT"};
  for (int i = 0; i < 16; ++i)
    file += std::string(minute_keys[i]) + "=" + std::to_string(100 + i) + "\r\n";
  // The digits of these names run from 0 to 7 and then continue at 10, so WIN10 is entry 8 and
  // WIN17 is entry 15. WIN10 is therefore written and expected as 208.
  const char* win_keys[] = {"WIN00", "WIN01", "WIN02", "WIN03", "WIN04", "WIN05", "WIN06", "WIN07",
                            "WIN10", "WIN11", "WIN12", "WIN13", "WIN14", "WIN15", "WIN16", "WIN17"};
  for (int i = 0; i < 16; ++i)
    file += std::string(win_keys[i]) + "=" + std::to_string(200 + i) + "\r\n";
  // Interrupts become 11 to 14, which differ from one another and from the port numbers.
  for (int n = 1; n <= 4; ++n)
    file += "IRQC" + std::to_string(n) + "=" + std::to_string(10 + n) + "\r\n";
  for (int n = 1; n <= 4; ++n)
    file += "PORT" + std::to_string(n) + "=/dev/pts/" + std::to_string(n) + "\r\n";
  file += "MRATE=0.2\r\nGRATE=0.3\r\nLRATE=0.4\r\nMDAYS=14\r\n";
  // These flags are on by default, so each is turned off to show that its key was read. LOTTO is
  // off by default and is turned on below for the same reason.
  for (const char* flag : {"GROUP", "SLOTS", "MONEY", "BYTES", "USLOG", "DISPL", "CURSR"}) {
    file += std::string(flag) + "=0\r\n";
  }
  file += "LOTTO=1\r\n";
  ReadConfigText(file);

  const Settings& s = settings();
  // Gathers settings of the same kind from separate fields and arrays, so that one loop can
  // compare them by position.
  int32_t minutes[] = {s.JKPOT,   s.DLOT[0], s.DLOT[1], s.DLOT[2], s.DLOT[3], s.SLWN[0],
                       s.SLWN[1], s.SLWN[2], s.SLWN[3], s.LOWN[0], s.LOWN[1], s.LOWN[2],
                       s.LGWIN,   s.SLANT,   s.LOANT,   s.LGANT};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(minutes[i], 100 + i) << minute_keys[i];
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.WIN[i], 200 + i) << win_keys[i];
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(visit().term.ports.ports[n - 1].irq, 10 + n);
    EXPECT_EQ(visit().term.ports.ports[n - 1].device, "/dev/pts/" + std::to_string(n));
  }
  EXPECT_EQ(s.MRATE, 0.2);
  EXPECT_EQ(s.GRATE, 0.3);
  EXPECT_EQ(s.LRATE, 0.4);
  EXPECT_EQ(s.MDAYS, 14);
  for (bool flag : {s.GROUP, s.SLOTS, s.MONEY, s.BYTES, s.USLOG, s.DISPL, s.CURSR}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_TRUE(s.LOTTO);
}

TEST_F(ConfigTest, ThePasswordCostKeysTakeWholeNumbersOnly) {
  struct Case {
    const char* file;
    // The expected values of PWOPS and PWMEM, in that order.
    uint32_t passes, mebibytes;
  } cases[] = {
      {.file = "", .passes = 2, .mebibytes = 19},
      {.file = "PWOPS=4\r\nPWMEM=64\r\n", .passes = 4, .mebibytes = 64},
      {.file = "PWOPS=-1\r\nPWMEM=lots\r\n", .passes = 2, .mebibytes = 19},
      {.file = "PWOPS=3 ; more passes\r\n", .passes = 3, .mebibytes = 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The rows share one visit on purpose: after the row that sets 4 and 64, the next row has two
    // unusable values and must come back to 2 and 19, not keep the earlier numbers.
    ReadConfigText(c.file);
    EXPECT_EQ(settings().PWOPS, c.passes);
    EXPECT_EQ(settings().PWMEM, c.mebibytes);
  }
}

TEST_F(ConfigTest, ReadConfigReadsTheCurrentDirectory) {
  dir_.Write("kavro.cfg", "FPATH=/door\r\n");  // found whatever the case of its name
  // With a null buffer getcwd allocates the result itself, so it has to be released with free
  // below.
  char* saved = getcwd(nullptr, 0);
  // If the directory could not be changed, ReadConfig would look in the wrong place, so the test
  // stops here.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  ReadConfig(visit());
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked and before later tests run.
  ASSERT_EQ(chdir(saved), 0);
  free(saved);
  EXPECT_EQ(settings().FPATH, "/door/");
}

// All rows are read for level 10. A field sets its value only if it is closed by a "," and
// converts: "*10,60,14,0.10,0.03" without the final "," leaves the group rate at 0.25, and
// "*10,x,300,abc,0.5," sets only the days, to 44, and the group rate. 2147483648 is one more than
// a 32-bit signed number holds, so it does not convert.
TEST_F(ConfigTest, LevelLines) {
  struct Case {
    const char* file;
    int32_t limit;
    int mdays;
    double mrate, grate;
  };
  const Case cases[] = {
      {.file = "*10,30,30,0.15,0.05,\r\n*10,45,,,,\r\n",
       .limit = 45,
       .mdays = 30,
       .mrate = 0.15,
       .grate = 0.05},
      {.file = "*10,30,14,0.10,0.03,\r\n*10,45,,,,\r\n",
       .limit = 45,
       .mdays = 14,
       .mrate = 0.10,
       .grate = 0.03},
      // no comma after 30: empty
      {.file = "*10,30\r\n", .limit = MaxBalance, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      {.file = "*10,30,\r\n", .limit = 30, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      {.file = "*10,60,14,0.10,0.03\r\n", .limit = 60, .mdays = 14, .mrate = 0.10, .grate = 0.25},
      {.file = "*20,60,14,0.10,0.03,\r\n",
       .limit = MaxBalance,
       .mdays = 20,
       .mrate = 0.5,
       .grate = 0.25},
      {.file = " *10,60,14,0.10,0.03,\r\n",
       .limit = MaxBalance,
       .mdays = 20,
       .mrate = 0.5,
       .grate = 0.25},
      {.file = "*10\r\n", .limit = MaxBalance, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      {.file = "*x,60,\r\n", .limit = MaxBalance, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      {.file = "*10,x,300,abc,0.5,\r\n",
       .limit = MaxBalance,
       .mdays = 44,
       .mrate = 0.5,
       .grate = 0.5},
      {.file = "*10,2147483648,\r\n",
       .limit = MaxBalance,
       .mdays = 20,
       .mrate = 0.5,
       .grate = 0.25},
      {.file = "*10,30,,,,\r\n*10,,,,,\r\n", .limit = 30, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      // the level's low 16 bits
      {.file = "*65546,30,\r\n", .limit = 30, .mdays = 20, .mrate = 0.5, .grate = 0.25},
      {.file = "JKPOT=75\r\n*20,5,\r\n*10,7,1,1,1,extra,\r\n",
       .limit = 7,
       .mdays = 1,
       .mrate = 1.0,
       .grate = 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Set again for each row. The 99 appears in no expected result, because the limit restarts
    // from MaxBalance on every read, while 20, 0.5 and 0.25 must survive wherever no line sets
    // them.
    settings().DailyWithdrawLimit = 99;
    settings().MDAYS = 20;
    settings().MRATE = 0.5;
    settings().GRATE = 0.25;
    ReadLevels(c.file, 10);
    EXPECT_EQ(settings().DailyWithdrawLimit, c.limit);
    EXPECT_EQ(settings().MDAYS, c.mdays);
    EXPECT_EQ(settings().MRATE, c.mrate);
    EXPECT_EQ(settings().GRATE, c.grate);
  }
}

TEST_F(ConfigTest, LevelLinesReplaceTheFileSettings) {
  // The level line fills only its third field. The first read must pass over it, which the MDAYS
  // of 20 below confirms.
  ReadConfigText("MDAYS=20\r\nMRATE=0.2\r\n*10,,7,,,\r\n");
  EXPECT_EQ(settings().MDAYS, 20);
  ReadLevelLines(visit(), path_, 10);
  // The second read starts from the settings of the first, so this order is needed for the level's
  // 7 to replace the 20. Running ReadConfigFile afterwards would put the 20 back.
  EXPECT_EQ(settings().MDAYS, 7);
  // The rate field of the level line is empty, so the file's own MRATE remains.
  EXPECT_EQ(settings().MRATE, 0.2);
  EXPECT_EQ(settings().DailyWithdrawLimit, MaxBalance);
}

// /proc/self/mem opens but fails on its first read: an input/output error
// that nothing handles, so the program ends with its number.
TEST_F(ConfigTest, AReadErrorEndsTheProgramWithItsNumber) {
  // EXPECT_EXIT runs the statement in a child process, so the exit ends that child and the test
  // can go on to try the second reader.
  EXPECT_EXIT(ReadConfigFile(visit(), "/proc/self/mem"), testing::ExitedWithCode(100), "");
  EXPECT_EXIT(ReadLevelLines(visit(), "/proc/self/mem", 10), testing::ExitedWithCode(100), "");
}

TEST_F(ConfigTest, HostKeysChooseTheNameTheHostAndTheTransfers) {
  struct Case {
    // The three expected values follow the text. An empty hostb means that no host was chosen,
    // which differs from Host::kUnknown, the result of writing "OTHER".
    std::string text;
    NameChoice uname;
    std::optional<Host> hostb;
    TransferChoice xfers;
  };
  const Case cases[] = {
      {.text = "", .uname = NameChoice::kFormat, .hostb = std::nullopt, .xfers = TransferChoice::kAuto},
      {.text = "UNAME=ALIAS\r\nHOSTB=mystic\r\nXFERS=OFF\r\n",
       .uname = NameChoice::kAlias, .hostb = Host::kMystic, .xfers = TransferChoice::kOff},
      {.text = "UNAME=REAL\r\nHOSTB=OTHER\r\nXFERS=on\r\n",
       .uname = NameChoice::kReal, .hostb = Host::kUnknown, .xfers = TransferChoice::kOn},
      // A value that does not parse leaves the default in force.
      {.text = "UNAME=HANDLE\r\nHOSTB=PCBOARD\r\nXFERS=YES\r\n",
       .uname = NameChoice::kFormat, .hostb = std::nullopt, .xfers = TransferChoice::kAuto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // All three fields start from values other than the defaults, so the rows with no text or with
    // unusable values prove that the read resets them. The lower-case "mystic" and "on" show that
    // these values, unlike keys, are accepted in either case.
    visit().host_settings = HostSettings{.UNAME = NameChoice::kReal, .HOSTB = Host::kWwiv,
                                         .XFERS = TransferChoice::kOn};
    ReadConfigText(c.text);
    EXPECT_EQ(visit().host_settings.UNAME, c.uname);
    EXPECT_EQ(visit().host_settings.HOSTB, c.hostb);
    EXPECT_EQ(visit().host_settings.XFERS, c.xfers);
  }
}

// The file mixes host keys with others to show that the early read picks out only its own and
// leaves both the settings and the port table alone.
TEST_F(ConfigTest, TheHostKeysAloneAreReadBeforeTheDropFile) {
  dir_.Write("KAVRO.CFG", "JKPOT=75\r\nPORT1=STDIO\r\nHOSTB=ENIGMA\r\nXFERS=OFF\r\n");
  // Neither the default 50 nor the file's 75, so the check below notices a reset as well as a
  // read.
  settings().JKPOT = 12;
  ReadHostSettingsFile(visit(), path_);
  EXPECT_EQ(visit().host_settings.HOSTB, Host::kEnigma);
  EXPECT_EQ(visit().host_settings.XFERS, TransferChoice::kOff);
  EXPECT_EQ(settings().JKPOT, 12);  // the rest waits for the whole read
  // ComGetPort counts ports from 1, so this is the entry that the PORT1 line would have changed.
  EXPECT_NE(ComGetPort(visit().term.ports, 1).device, "STDIO");
}

// For each key the file is read twice with different values, and the two results must differ. A
// key the reader did not apply would leave the same defaults both times and fail here. The two
// paths that serve the remaining kinds start with "/" and are longer than 3 characters, so text,
// usage log and full path keys all take them.
TEST_F(ConfigTest, TheCheckKnowsExactlyTheKeysTheReaderApplies) {
  // Every key the check knows changes something when the reader reads it.
  for (const ConfigKeySpec& spec : KnownConfigKeys()) {
    SCOPED_TRACE(std::string(spec.key));
    // Two values the key reads differently.
    const std::pair<std::string, std::string> values =
        spec.value == ConfigValue::kNumber           ? std::pair{"7", "8"}
        : spec.value == ConfigValue::kReal           ? std::pair{"0.5", "0.6"}
        : spec.value == ConfigValue::kFlag           ? std::pair{"0", "1"}
        : spec.value == ConfigValue::kDevice         ? std::pair{"/dev/null", "/dev/zero"}
        : spec.value == ConfigValue::kNameChoice     ? std::pair{"ALIAS", "REAL"}
        : spec.value == ConfigValue::kHostChoice     ? std::pair{"WWIV", "MYSTIC"}
        : spec.value == ConfigValue::kTransferChoice ? std::pair{"OFF", "ON"}
                                                     : std::pair{"/a/X.LOG", "/b/Y.LOG"};
    // A new visit for each key, so a difference can come only from the key being tried.
    TestVisit fresh;
    fresh.visit.caller.HostDirectory = "/bbs/";
    // Captures the visit by reference, so each call lists the state at that moment; the result is
    // a copy that the second read cannot change.
    auto everything = [&fresh] {
      auto all = SettingsInForce(fresh.visit.settings, fresh.visit.host_settings);
      // The IRQC and PORT keys write to the port table rather than to the settings, so device and
      // interrupt of all four ports are added to the list. Without them those keys would seem to
      // have no effect.
      for (int port = 1; port <= 4; ++port) {
        const PortEntry entry = ComGetPort(fresh.visit.term.ports, port);
        all.emplace_back("port", entry.device + "/" + std::to_string(entry.irq));
      }
      return all;
    };
    dir_.Write("KAVRO.CFG", std::string(spec.key) + "=" + values.first + "\r\n");
    ReadConfigFile(fresh.visit, path_);
    // Kept before the file is replaced, since the second read overwrites the same visit.
    const auto first = everything();
    dir_.Write("KAVRO.CFG", std::string(spec.key) + "=" + values.second + "\r\n");
    ReadConfigFile(fresh.visit, path_);
    EXPECT_NE(everything(), first);
  }
}

}  // namespace
}  // namespace kavro
