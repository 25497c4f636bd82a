// The sysop's options on the real binary: --check on the sample door
// directory and on a deliberately broken one, the usage screens, --version
// and a mistyped option.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "bbs_dir.h"
#include "door_process.h"

namespace kavro_e2e {
namespace {

constexpr unsigned kNobody = 65534;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Source(const std::string& relative) {
  return std::string(KAVRO_SOURCE_DIR) + "/" + relative;
}

// The bytes of every file in the directory, to show the check wrote none.
std::vector<std::pair<std::string, std::string>> Listing(const BbsDir& bbs) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.path())) {
    const std::string name = entry.path().filename().string();
    files.emplace_back(name, entry.is_regular_file() ? bbs.Read(name) : "(directory)");
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Ran {
  int code;
  std::string out;
  std::string err;
};

Ran Kavro(const BbsDir& bbs, std::vector<std::string> args, std::optional<unsigned> uid = {},
          CallerLink link = CallerLink::kPipes, std::map<std::string, std::string> env = {}) {
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = std::move(args);
  options.uid = uid;
  options.link = link;
  options.env = std::move(env);
  DoorProcess door(options);
  int code = door.Wait();
  door.WaitFor("\x01", std::chrono::milliseconds(50));  // collects what is left of the output
  std::string out = door.received();
  // A pseudo-terminal ends the lines with CR LF.
  if (link == CallerLink::kPty) std::erase(out, '\r');
  return {code, out, door.stderr_text()};
}

// DOOR32.SYS is the format that hands the line over itself; the others name
// a COM port, which the sample's KAVRO.CFG names no line for.
TEST(CheckOption, TheSampleDirectoryWithEachHostsDoor32SysPasses) {
  struct Case {
    std::string drop;  // under tests/e2e/drop_files
    std::string as;    // the name the host gives it
    std::string format;
  };
  const Case cases[] = {
      {.drop = "synchronet/DOOR32.SYS", .as = "DOOR32.SYS", .format = "DOOR32.SYS"},
      {.drop = "enigma/DOOR32.SYS", .as = "DOOR32.SYS", .format = "DOOR32.SYS"},
      {.drop = "wwiv/door32.sys", .as = "door32.sys", .format = "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    BbsDir bbs;
    for (const auto& entry : std::filesystem::directory_iterator(Source("sample"))) {
      std::filesystem::copy_file(entry.path(), bbs.File(entry.path().filename().string()));
    }
    std::filesystem::copy_file(Source("tests/e2e/drop_files/" + c.drop), bbs.File(c.as));
    const auto before = Listing(bbs);
    Ran run = Kavro(bbs, {"--check", c.as});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Format:     " + c.format + "\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "Result: a visit could run.\n")) << "not even a warning: " << run.out;
    EXPECT_EQ(Listing(bbs), before);
  }
}

// On the board's files the check shows what Synchronet's user file gave and
// where it came from, and what that turns on; it reads the file, writes none.
TEST(CheckOption, SynchronetsUserFileFiguresAndWhereTheyCameFrom) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n");
  std::filesystem::create_directories(bbs.File("data/user"));
  std::filesystem::copy_file(Source("tests/e2e/drop_files/synchronet/user.tab"), bbs.File("data/user/user.tab"));
  for (const char* drop : {"DOOR.SYS", "DOOR32.SYS", "SFDOORS.DAT"}) {
    SCOPED_TRACE(drop);
    std::filesystem::copy_file(Source(std::string("tests/e2e/drop_files/synchronet/") + drop), bbs.File(drop),
                               std::filesystem::copy_options::overwrite_existing);
    const auto before = Listing(bbs);
    Ran with = Kavro(bbs, {"--check", drop}, {}, CallerLink::kPipes, {{"SBBSDATA", bbs.File("data/")}});
    EXPECT_TRUE(Has(with.out, "User file:  " + bbs.File("data/") +
                                  "user/user.tab, record 2: minute bank 30, credits 20,725,760, bytes "
                                  "downloaded today 5,000\n"))
        << with.out;
    EXPECT_TRUE(Has(with.out, "time deposit on")) << with.out;
    EXPECT_TRUE(Has(with.out, "byte deposit on")) << with.out;
    EXPECT_TRUE(Has(with.out, "at most 30 minute(s) can be deposited")) << with.out;
    EXPECT_EQ(Listing(bbs), before);
    Ran without = Kavro(bbs, {"--check", drop});
    EXPECT_TRUE(Has(without.out, "User file:  none read: SBBSDATA is not set, so Synchronet's user file is not read\n"))
        << without.out;
    EXPECT_EQ(Has(without.out, "time deposit on"), std::string(drop) == "DOOR.SYS") << "line 42 gives the bank";
    EXPECT_EQ(Has(without.out, "byte deposit on"), std::string(drop) == "SFDOORS.DAT") << "line 27 gives the credits";
  }
}

TEST(CheckOption, ABrokenSetUpNamesEveryProblemAndFails) {
  BbsDir bbs;
  const std::string data = bbs.File("data");
  std::filesystem::create_directory(data);
  bbs.Write("KAVRO.CFG", "port1=stdio\r\nPORT1 = STDIO\r\nFPATH=" + data + "\r\n");
  // The door runs as the BBS's user; a data directory of another user's
  // that it may not enter is unreadable to it.
  ASSERT_EQ(chmod(bbs.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(data.c_str(), 0), 0);
  std::optional<unsigned> uid;
  if (geteuid() == 0) uid = kNobody;
  const auto before = Listing(bbs);
  Ran run = Kavro(bbs, {"--check", "DOOR.SYS"}, uid);
  chmod(data.c_str(), 0755);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  const std::string& out = run.out;
  EXPECT_TRUE(Has(out, "PROBLEM: Unable to load BBS file \"DOOR.SYS\".\n    cannot open " +
                          bbs.File("DOOR.SYS") + " for reading: No such file or directory (the "
                          "door runs as " + DoorUser(uid) + ")\n"))
      << out;
  EXPECT_TRUE(Has(out, "line 1 \"port1=stdio\": keys are upper case (PORT1)")) << out;
  EXPECT_TRUE(Has(out, "line 2 \"PORT1 = STDIO\": blanks around \"=\"")) << out;
  EXPECT_TRUE(Has(out, "PROBLEM: data directory (FPATH) cannot be used: the door may not read it"))
      << out;
  EXPECT_TRUE(Has(out, "Result: a visit could not run")) << out;
  EXPECT_EQ(Listing(bbs), before);
}

// The check reads a port's FD:n as the visit's line opening does: digits
// only. "FD:+2" names no descriptor, so the visit would take it as a device
// path it cannot open, and the check says so, though descriptor 2 is open.
TEST(CheckOption, APortDescriptorIsReadAsTheVisitReadsIt) {
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines);
  for (const char* device : {"FD:2", "FD:+2"}) {
    SCOPED_TRACE(device);
    bbs.Write("KAVRO.CFG", std::string("PORT1=") + device + "\r\n");
    Ran run = Kavro(bbs, {"--check", "SFDOORS.DAT"});
    const bool descriptor = std::string(device) == "FD:2";
    EXPECT_EQ(run.code, descriptor ? 0 : 1) << run.out << run.err;
    EXPECT_EQ(Has(run.out, "PROBLEM: PORT1 names \"FD:+2\""), !descriptor) << run.out;
  }
}

// ENiGMA writes COM1 into DOOR.SYS whatever the line. Run the way a host
// runs the door (a pseudo-terminal as its standard I/O and controlling
// terminal) or from a sysop's shell, the check cannot know what the host
// will give the visit, so the port without its PORT1 line is the problem
// it names, with the line to add; once added, the check passes.
TEST(CheckOption, EnigmasDoorSysWithoutAPort1LineIsReportedAndFails) {
  BbsDir bbs;
  std::filesystem::copy_file(Source("tests/e2e/drop_files/enigma/DOOR.SYS"), bbs.File("DOOR.SYS"));
  for (const char* config : {"HOSTB=ENIGMA\r\n", ""}) {
    SCOPED_TRACE(config);
    bbs.Write("KAVRO.CFG", config);
    for (CallerLink link : {CallerLink::kPty, CallerLink::kPipes}) {
      Ran run = Kavro(bbs, {"--check", "DOOR.SYS"}, {}, link);
      EXPECT_EQ(run.code, 1) << run.out << run.err;
      EXPECT_TRUE(Has(run.out, "Line:       COM1, which has no PORT1 line")) << run.out;
      EXPECT_TRUE(Has(run.out, "PROBLEM: COM1 has no PORT1 line in KAVRO.CFG")) << run.out;
      EXPECT_TRUE(Has(run.out, "Add PORT1=STDIO")) << run.out;
      EXPECT_TRUE(Has(run.out, "Result: a visit could not run: 1 problem(s).")) << run.out;
    }
  }
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=ENIGMA\r\n");
  Ran run = Kavro(bbs, {"--check", "DOOR.SYS"}, {}, CallerLink::kPty);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "Line:       COM1 = \"STDIO\" (PORT1)\n")) << run.out;
}

// On the board's own files the sysop sees the account's name now and the
// one an earlier version used, and which codes show nothing; DORINFO warns
// that its first word cannot tell callers apart, without failing.
TEST(CheckOption, OnEnigmasFilesTheAccountNowAndEarlierAndTheSilentCodes) {
  const struct {
    std::string file;
    std::string account;
    std::string screens;
    bool warns;
  } cases[] = {
      {"DOOR.SYS",
       "Account:    \"Johnny\"; an earlier version of the door used \"John Doe\" (UNAME=REAL keeps "
       "that account)\n",
       "code(s) 17, 18, 20 show nothing", false},
      {"DOOR32.SYS", "Account:    \"Johnny\", as an earlier version of the door used\n",
       "code(s) 6, 17, 18, 20 show nothing", false},
      {"DORINFO3.DEF", "Account:    \"Johnny\", as an earlier version of the door used\n",
       "code(s) 17, 18, 20 show nothing", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BbsDir bbs;
    std::filesystem::copy_file(Source("tests/e2e/drop_files/enigma/" + c.file), bbs.File(c.file));
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=ENIGMA\r\n");
    Ran run = Kavro(bbs, {"--check", c.file});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(Has(run.out, c.account)) << run.out;
    EXPECT_TRUE(Has(run.out, "Screens:    display-file " + c.screens)) << run.out;
    EXPECT_EQ(Has(run.out, "WARNING: ENiGMA writes DORINFO with only the alias"), c.warns)
        << run.out;
  }
}

// The door's own usage screen, as it always was, for a bare command line
// and "/?"; today's for --help; and a mistyped option is no drop file.
TEST(CheckOption, TheUsageScreensTheVersionAndAnUnknownOption) {
  BbsDir bbs;
  const std::string original_usage =
      "KAVRO 2.10/RIP\n"
      "Release Date.: [1993.12.10]\n"
      "\n"
      "Usage: \n"
      "          KAVRO [x:path]filename.ext\n"
      "\n"
      "Where: \n"
      "          x:path        The path of the filename.ext\n"
      "          filename.ext  SFDOORS.DAT, SFMAIN.DAT, SFFILE.DAT, or SFMESS.DAT\n"
      "\n"
      "Example:  KAVRO C:\\SF\\SFDOORS.DAT\n"
      "\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/?"}}) {
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    Ran usage = Kavro(bbs, args);
    EXPECT_EQ(usage.code, 0);
    EXPECT_EQ(usage.out + usage.err, original_usage);
  }
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    Ran help = Kavro(bbs, {option});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: kavro DROPFILE\n")) << help.out;
    for (const char* part : {"--check DROPFILE", "-h, --help", "--version", "DOOR32.SYS", "DOOR.SYS",
                             "DORINFOn.DEF", "CHAIN.TXT", "SFDOORS.DAT", "man kavro", "SYSOP.md"})
      EXPECT_TRUE(Has(help.out, part)) << part << " missing from\n" << help.out;
  }
  Ran version = Kavro(bbs, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "KAVRO 2.10/RIP (kavro " KAVRO_PACKAGE_VERSION ")\n");
  Ran bare = Kavro(bbs, {"--check"});
  EXPECT_EQ(bare.code, 1);
  EXPECT_TRUE(Has(bare.err, "Usage: kavro --check DROPFILE")) << bare.err;
  // A drop file of that name is there, and still it is not read.
  bbs.WriteDoorFile(SampleDoorLines(), "--foo");
  const auto before = Listing(bbs);
  for (const char* option : {"--foo", "--CHECK", "--"}) {
    SCOPED_TRACE(option);
    Ran wrong = Kavro(bbs, {option});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(wrong.err.starts_with("kavro: unknown option \"" + std::string(option) + "\"\n"))
        << wrong.err;
    EXPECT_TRUE(Has(wrong.err, "Usage: kavro DROPFILE\n")) << wrong.err;
  }
  EXPECT_EQ(Listing(bbs), before);
}

}  // namespace
}  // namespace kavro_e2e
