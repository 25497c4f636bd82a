// The check's file systems on a machine given by fixtures: a GlusterFS
// volume mounted with and without the settings, gluster missing, slow or
// refusing, an NFS mount without the server's locks, and a door directory
// on this machine's disk beside a shared FPATH.
#include "core/check_file_system.h"

#include <gtest/gtest.h>

#include <map>

namespace kavro {
namespace {

// The type numbers FakeProbe hands out. Both GlusterFS mounts have the plain FUSE number, so the
// name fuse.glusterfs in the report has to come from the mount table.
constexpr uint64_t kExt4 = 0xEF53;
constexpr uint64_t kFuse = 0x65735546;
constexpr uint64_t kNfs = 0x6969;

// The two GlusterFS mounts share one source, to show that the volume is asked once. The NFS mount
// carries nolock. Paths such as /opt/kavro/door and /sbbs match no line but the root's and so fall
// on ext4.
constexpr const char* kMountInfo =
    "23 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "50 23 0:44 / /srv/a rw,relatime - fuse.glusterfs 127.0.0.1:/kavro "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072\n"
    "51 23 0:45 / /srv/b rw,relatime - fuse.glusterfs 127.0.0.1:/kavro "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072\n"
    "60 23 0:50 / /mnt/nfs rw,relatime - nfs files:/export rw,vers=3,hard,nolock,addr=10.0.0.5\n";

// Five of these eight differ from what the door needs: client.strict-locks, write-behind,
// open-behind, quick-read and stat-prefetch. The other three are off already, and must not be
// reported.
constexpr const char* kDefaultVolume =
    "Option                                   Value\n"
    "------                                   -----\n"
    "client.strict-locks                      off\n"
    "performance.write-behind                 on\n"
    "performance.read-ahead                   off\n"
    "performance.readdir-ahead                off\n"
    "performance.io-cache                     off\n"
    "performance.open-behind                  on\n"
    "performance.quick-read                   on\n"
    "performance.stat-prefetch                on\n";

// The same eight options with those five turned round, so the volume gives no problem.
constexpr const char* kTunedVolume =
    "client.strict-locks                      on\n"
    "performance.write-behind                 off\n"
    "performance.read-ahead                   off\n"
    "performance.readdir-ahead                off\n"
    "performance.io-cache                     off\n"
    "performance.open-behind                  off\n"
    "performance.quick-read                   off\n"
    "performance.stat-prefetch                off\n";

// Answers from the maps a test fills in. A path without an entry gives nullopt, which
// CheckFileSystems reports as not found, so leaving a path out is how a test makes it missing.
class FakeProbe : public FileSystemProbe {
 public:
  std::map<std::string, std::string> real;  // path as given -> real path
  std::map<std::string, uint64_t> types;    // real path -> f_type
  // One argument list for each running glusterfs client.
  std::vector<std::vector<std::string>> clients;
  CommandResult gluster;
  std::vector<std::string> ran;  // the arguments of each Run

  std::optional<std::string> RealPath(const std::string& path) override {
    auto found = real.find(path);
    if (found == real.end()) return std::nullopt;
    return found->second;
  }
  std::optional<uint64_t> FileSystemType(const std::string& path) override {
    auto found = types.find(path);
    if (found == types.end()) return std::nullopt;
    return found->second;
  }
  std::string MountInfo() override { return kMountInfo; }
  std::vector<std::vector<std::string>> CommandLines(const std::string& program) override {
    // Any other program name gets an empty list, so asking for the wrong one shows up as a missing
    // client.
    return program == "glusterfs" ? clients : std::vector<std::vector<std::string>>{};
  }
  CommandResult Run(const std::vector<std::string>& programs,
                    const std::vector<std::string>& arguments, int timeout_ms) override {
    // Checked on each call, so every test that reaches gluster also checks the program list and
    // the time limit.
    EXPECT_EQ(programs.front(), "/usr/sbin/gluster");
    EXPECT_EQ(timeout_ms, kGlusterCommandMs);
    std::string line;
    // Joined with blanks, so that a test can compare a whole call with one string.
    for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
    ran.push_back(line);
    return gluster;
  }
};

// A board whose FPATH is on mount A of the volume, its door directory on
// this machine's disk and its usage log on mount B.
FakeProbe GlusterBoard(bool tuned) {
  FakeProbe probe;
  // The keys are the paths exactly as the places give them, trailing slash included; the values
  // have none, and types is keyed by those.
  probe.real = {{".", "/opt/kavro/door"}, {"/srv/a/data", "/srv/a/data"}, {"/srv/b/bbs/", "/srv/b/bbs"}};
  probe.types = {{"/opt/kavro/door", kExt4}, {"/srv/a/data", kFuse}, {"/srv/b/bbs", kFuse}};
  // The values the door asks for, written as the client's command line has them.
  const std::vector<std::string> tuned_options = {"--direct-io-mode=enable", "--attribute-timeout=0",
                                                  "--entry-timeout=0", "--negative-timeout=0"};
  // One client for each mount, both with the same options, so an untuned board gives each problem
  // twice, once for each mount point.
  for (const char* mount : {"/srv/a", "/srv/b"}) {
    std::vector<std::string> argv = {"/usr/sbin/glusterfs"};
    if (tuned) argv.insert(argv.end(), tuned_options.begin(), tuned_options.end());
    for (const char* rest : {"--process-name", "fuse", "--volfile-server=127.0.0.1", "--volfile-id=/kavro"})
      argv.push_back(rest);
    // The mount point is the only thing that tells the two clients apart.
    argv.push_back(mount);
    probe.clients.push_back(argv);
  }
  // Both answers end well. They differ only in the table, so the problems of an untuned board come
  // from the values and not from a failed command.
  probe.gluster = {.ran = true, .timed_out = false, .exit_code = 0,
                   .output = tuned ? kTunedVolume : kDefaultVolume};
  return probe;
}

// In the order door directory, FPATH, usage log. The last keeps its trailing slash to go through
// RealPath as a key of its own.
const FileSystemPlaces kGlusterPlaces = {".", "/srv/a/data", "/srv/b/bbs/"};

// Keeps the order of the findings, which lets a test compare the whole list.
std::vector<std::string> OfKind(const std::vector<FileSystemFinding>& findings,
                                FileSystemFinding::Kind kind) {
  std::vector<std::string> texts;
  for (const FileSystemFinding& f : findings) {
    if (f.kind == kind) texts.push_back(f.text);
  }
  return texts;
}

// Looks for a part, so a test need not repeat the whole sentence.
bool AnyHas(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Nothing is tuned, so each mount lacks four options and the volume five settings: 2 * 4 + 5 = 13
// problems.
TEST(CheckFileSystems, ADefaultGlusterVolumeHasEveryMissingSettingNamedAsAProblem) {
  FakeProbe probe = GlusterBoard(false);
  const auto findings = CheckFileSystems(probe, kGlusterPlaces);
  const auto problems = OfKind(findings, FileSystemFinding::Kind::kProblem);
  const auto lines = OfKind(findings, FileSystemFinding::Kind::kLine);
  EXPECT_TRUE(AnyHas(lines, "data directory (FPATH): \"/srv/a/data\" on fuse.glusterfs "
                            "(127.0.0.1:/kavro at /srv/a), which other machines can share"));
  EXPECT_TRUE(AnyHas(lines, "door directory (KAVRO.CFG, KAVRO.LCK): \"/opt/kavro/door\" on ext4 (/dev/vda at /), "
                            "this machine's own"));
  // Each mount's four options, and the volume's five once.
  ASSERT_EQ(problems.size(), 2u * 4 + 5) << testing::PrintToString(problems);
  for (const char* mount : {"/srv/a", "/srv/b"}) {
    for (const char* option : {"attribute-timeout", "entry-timeout", "negative-timeout", "direct-io-mode"}) {
      EXPECT_TRUE(AnyHas(problems, std::string("the GlusterFS mount \"") + mount + "\": " + option +
                                       " is not set"))
          << mount << " " << option;
    }
  }
  for (const char* setting : {"performance.stat-prefetch is on", "performance.quick-read is on",
                              "performance.write-behind is on", "performance.open-behind is on"}) {
    EXPECT_TRUE(AnyHas(problems, std::string("the GlusterFS volume kavro: ") + setting +
                                     ", where the door needs off"))
        << setting;
  }
  EXPECT_TRUE(AnyHas(problems, "client.strict-locks is off, where the door needs on (gluster volume "
                               "set kavro client.strict-locks on)"));
  // One entry although two mounts were checked: the second finds kavro already in the set of
  // volumes.
  EXPECT_EQ(probe.ran, (std::vector<std::string>{"--mode=script --log-file=/dev/null volume get kavro all"}));
  // FPATH and the usage log on the shared volume, KAVRO.LCK on this machine alone.
  const auto warnings = OfKind(findings, FileSystemFinding::Kind::kWarning);
  // One for FPATH and one for the usage log, each against the door directory on ext4. Clients and
  // volume could both be read, so neither adds a warning.
  ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
  EXPECT_TRUE(AnyHas(warnings, "the data directory (FPATH) is on fuse.glusterfs, which other machines "
                               "can share, but the door directory, where KAVRO.LCK lies, is on ext4"));
  EXPECT_TRUE(AnyHas(warnings, "the usage log's directory (USAGE) is on fuse.glusterfs"));
  EXPECT_TRUE(AnyHas(OfKind(findings, FileSystemFinding::Kind::kNote), "cannot tell whether other machines"));
}

TEST(CheckFileSystems, TheTestedSettingsAndASharedDoorDirectoryLeaveNothingToSay) {
  FakeProbe probe = GlusterBoard(true);
  // Moves the door directory onto the shared mount; left on ext4 it would bring back the two
  // warnings of the test above.
  probe.real["."] = "/srv/a/door";
  probe.types["/srv/a/door"] = kFuse;
  const auto findings = CheckFileSystems(probe, kGlusterPlaces);
  EXPECT_TRUE(OfKind(findings, FileSystemFinding::Kind::kProblem).empty());
  // Only problems and warnings must be absent. The note that the check sees one machine still
  // comes, as the places are shared.
  EXPECT_TRUE(OfKind(findings, FileSystemFinding::Kind::kWarning).empty());
  EXPECT_TRUE(AnyHas(OfKind(findings, FileSystemFinding::Kind::kLine),
                     "its client's options: attribute-timeout=0, entry-timeout=0, negative-timeout=0, "
                     "direct-io-mode=enable"));
}

// Goes through the ways the settings can fail to be read: no command, a timeout, a failing exit
// code, and exit code 0 with an answer that names no setting. The last also shows that an ESC byte
// from gluster reaches the report as ^[.
TEST(CheckFileSystems, AVolumeThatCannotBeReadIsAWarningNeverAProblem) {
  struct Case {
    const char* what;
    CommandResult gluster;
    const char* said;
  } cases[] = {
      {"no gluster", {}, "there is no gluster command on this machine"},
      {"too slow", {.ran = true, .timed_out = true}, "gluster took longer than 10 s"},
      {"refused",
       {.ran = true, .exit_code = 1, .output = "Connection failed. Please check if gluster daemon is operational.\n"},
       "gluster said: Connection failed. Please check if gluster daemon is operational."},
      {"no list, though it ended well",
       {.ran = true, .exit_code = 0, .output = "volume get option: failed: \x1b[2Jno such volume\n"},
       "gluster said: volume get option: failed: ^[[2Jno such volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbe probe = GlusterBoard(true);
    // A shared door directory and tuned clients leave gluster as the only source of warnings, so
    // exactly one is expected.
    probe.real["."] = "/srv/a/door";
    probe.types["/srv/a/door"] = kFuse;
    probe.gluster = c.gluster;
    // The empty usage directory leaves that place out altogether.
    const auto findings = CheckFileSystems(probe, {".", "/srv/a/data", ""});
    EXPECT_TRUE(OfKind(findings, FileSystemFinding::Kind::kProblem).empty());
    const auto warnings = OfKind(findings, FileSystemFinding::Kind::kWarning);
    // ASSERT and not EXPECT, because the messages below read warnings[0].
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_TRUE(AnyHas(warnings, c.said)) << warnings[0];
    // Each failure has to end with the advice for doing it by hand, whatever went wrong.
    EXPECT_TRUE(AnyHas(warnings, "run `gluster volume get kavro all` on a server")) << warnings[0];
  }
}

TEST(CheckFileSystems, AMountWhoseClientCannotBeFoundIsAWarning) {
  FakeProbe probe = GlusterBoard(true);
  // The volume is still tuned and readable, so the lost client is the only thing to report.
  probe.clients.clear();
  // Door directory and FPATH are one path on one mount. The mount is looked at once, so the
  // warning must come once; comparing the whole list would show a second.
  const auto findings = CheckFileSystems(probe, {"/srv/a/data", "/srv/a/data", ""});
  EXPECT_TRUE(OfKind(findings, FileSystemFinding::Kind::kProblem).empty());
  EXPECT_EQ(OfKind(findings, FileSystemFinding::Kind::kWarning),
            (std::vector<std::string>{
                "no GlusterFS client serving \"/srv/a\" was found among the running programs, so its "
                "options could not be read: it must be mounted with -o "
                "attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable"}));
}

TEST(CheckFileSystems, AnNfsMountWithoutTheServersLocksIsAProblemAndLocalDisksAreQuiet) {
  FakeProbe probe;
  probe.real = {{".", "/opt/kavro/door"}, {"/mnt/nfs/data", "/mnt/nfs/data"}, {"/sbbs/", "/sbbs"}};
  probe.types = {{"/opt/kavro/door", kExt4}, {"/mnt/nfs/data", kNfs}, {"/sbbs", kExt4}};
  // Only FPATH is on NFS. The door directory and the usage log both fall on the root mount.
  const auto findings = CheckFileSystems(probe, {".", "/mnt/nfs/data", "/sbbs/"});
  const auto problems = OfKind(findings, FileSystemFinding::Kind::kProblem);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(AnyHas(problems, "\"/mnt/nfs\" is mounted with nolock: the server never sees the "
                               "door's locks"));
  // rw appears twice because the list joins the options of both halves of the mount table line:
  // rw,relatime before the dash and the rest after it.
  EXPECT_TRUE(AnyHas(OfKind(findings, FileSystemFinding::Kind::kLine),
                     "its options: rw,relatime,rw,vers=3,hard,nolock,addr=10.0.0.5"));
  EXPECT_TRUE(AnyHas(OfKind(findings, FileSystemFinding::Kind::kNote), "nfs was not tried"));
  EXPECT_EQ(OfKind(findings, FileSystemFinding::Kind::kWarning).size(), 1u);  // the door directory
  // gluster has no part in an NFS mount and must not be run for one.
  EXPECT_TRUE(probe.ran.empty());

  // Everything on this machine's disk: no problem, no warning, no note.
  FakeProbe local;
  local.real = {{".", "/opt/kavro/door"}, {"/sbbs/", "/sbbs"}};
  local.types = {{"/opt/kavro/door", kExt4}, {"/sbbs", kExt4}};
  // Door directory and FPATH are both ".", the usual case of a board that keeps its data beside
  // the door.
  const auto quiet = CheckFileSystems(local, {".", ".", "/sbbs/"});
  for (const FileSystemFinding& f : quiet) EXPECT_EQ(f.kind, FileSystemFinding::Kind::kLine) << f.text;
  // One line for each place, even where two are the same directory: only the checks of a mount are
  // made once, not the lines.
  EXPECT_EQ(quiet.size(), 3u);
  // A directory that does not exist is said so (the files' section names the problem).
  local.real.erase("/sbbs/");
  // The usage log is the last place and nothing here is shared, so no note follows and back() is
  // its line.
  EXPECT_EQ(CheckFileSystems(local, {".", ".", "/sbbs/"}).back().text,
            "  usage log's directory (USAGE): \"/sbbs/\", not found");
}

}  // namespace
}  // namespace kavro
