// Each place is told with its file system; each mount among them is
// looked at once. A GlusterFS client keeps its options on its own command
// line, not in the mount table, so they are read from the client process
// that serves the mount point; the volume's are asked of `gluster`, which
// only a server (and mostly only root) can answer: when it cannot, that is
// a warning, never a problem of its own. Its log goes to /dev/null, so that
// the check writes no file through it either.
#include "core/check_file_system.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "util/cluster_settings.h"
#include "util/mount_table.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// The whole list goes to FileSystemProbe::Run, and the tests expect /usr/sbin/gluster to head it.
const std::vector<std::string> kGlusterPrograms = {"/usr/sbin/gluster", "/sbin/gluster",
                                                   "/usr/local/sbin/gluster"};

// One directory to look at. The first loop of CheckFileSystems fills in the fields below what and
// path; the comparison after it reads them back.
struct Place {
  Place(std::string what_, std::string path_) : what(std::move(what_)), path(std::move(path_)) {}
  std::string what;
  std::string path;
  // Stays false until both the real path and the file system type are known. The other fields
  // filled in by the loop mean nothing before that, so every later reader tests this one first.
  bool found = false;
  FileSystemKind kind;
  // Points into the mounts vector of CheckFileSystems, so a Place must not outlive that vector,
  // nor may the vector grow once places are filled. Null when no mount entry matched.
  const MountEntry* mount = nullptr;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The text goes straight after the mount's closing parenthesis, which is why each phrase brings
// its own comma and an unknown reach adds nothing.
std::string ReachText(FileSystemReach reach) {
  switch (reach) {
    case FileSystemReach::kLocal:
      return ", this machine's own";
    case FileSystemReach::kShared:
      return ", which other machines can share";
    case FileSystemReach::kUnknown:
      break;
  }
  return "";
}

// The separator goes in only once something has been written, so {"a", "b"} with "," gives "a,b"
// and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : between) + part;
  return out;
}

// The advice is built from the same list that CheckGlusterMount checks against, so the two cannot
// drift apart. At present it reads
// attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable.
std::string MountLine() {
  std::vector<std::string> options;
  for (const RequiredSetting& s : GlusterMountSettings())
    options.push_back(std::string(s.name) + "=" + s.wanted);
  return Joined(options, ",");
}

// Another program's words, shown on the sysop's terminal: its control
// characters as escapes.
std::string FirstLine(const std::string& text) {
  // Without a newline find gives npos, and substr then takes the whole text.
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  // Blanks are trimmed before this test, so a line of spaces counts as no output. Escaping comes
  // last: an ESC byte in gluster's answer is shown as ^[.
  return line.empty() ? "no output" : VisibleText(line);
}

// Keeps findings in the order they are made. The report prints them in that order, so a mount's
// details must be added right after the line of the place that led to them.
class Findings {
 public:
  void Line(std::string text) { add(FileSystemFinding::Kind::kLine, std::move(text)); }
  void Note(std::string text) { add(FileSystemFinding::Kind::kNote, std::move(text)); }
  void Warning(std::string text) { add(FileSystemFinding::Kind::kWarning, std::move(text)); }
  void Problem(std::string text) { add(FileSystemFinding::Kind::kProblem, std::move(text)); }
  std::vector<FileSystemFinding> list;

 private:
  void add(FileSystemFinding::Kind kind, std::string text) { list.push_back({kind, std::move(text)}); }
};

// Two separate looks: the client's options, for each mount, and the volume's settings, once for
// each volume name. The caller passes the same volumes set for every mount. With /srv/a and /srv/b
// both serving kavro, eight client options are checked but gluster runs once.
void CheckGlusterMount(FileSystemProbe& probe, const MountEntry& mount,
                       std::set<std::string>& volumes, Findings& out) {
  std::map<std::string, std::string> client;
  // The client is matched by its mount point, since several clients can serve one volume with
  // different options. When none matches nothing is known, so that is a warning and not a problem.
  if (GlusterClientOptions(probe.CommandLines("glusterfs"), mount.mount_point, client)) {
    std::vector<std::string> shown;
    // Lists every wanted option, set or not, before any problem, so the reader sees the whole
    // state and not just what is wrong.
    for (const RequiredSetting& s : GlusterMountSettings()) {
      auto found = client.find(s.name);
      shown.push_back(std::string(s.name) + "=" + (found == client.end() ? "(not set)" : found->second));
    }
    out.Line("    its client's options: " + Joined(shown, ", "));
    for (const RequiredSetting& s : GlusterMountSettings()) {
      // Asked one setting at a time, so that each problem can carry the wanted value of its own
      // setting. front() is read only after the test for an empty answer.
      const std::vector<std::string> missing = MissingSettings({s}, client);
      if (missing.empty()) continue;
      out.Problem("the GlusterFS mount " + Quoted(mount.mount_point) + ": " + missing.front() +
                  ", where the door needs " + s.name + "=" + s.wanted + " (mount it with -o " +
                  MountLine() + ")");
    }
  } else {
    out.Warning("no GlusterFS client serving " + Quoted(mount.mount_point) +
                " was found among the running programs, so its options could not be read: it "
                "must be mounted with -o " + MountLine());
  }
  const std::string volume = GlusterVolumeOf(mount.source);
  // insert reports false for a volume already asked about. The empty name is tested first and so
  // never enters the set. Returning here keeps the client findings made above.
  if (volume.empty() || !volumes.insert(volume).second) return;
  // Script mode keeps gluster from stopping to ask questions, and the time limit keeps a server
  // that does not answer from holding up the check.
  const CommandResult got =
      probe.Run(kGlusterPrograms, {"--mode=script", "--log-file=/dev/null", "volume", "get", volume, "all"},
                kGlusterCommandMs);
  const std::string by_hand = "run `gluster volume get " + volume +
                              " all` on a server and check the settings in the sysop's guide, "
                              "\"Several machines\"";
  // This test has to come first: without a run there is no exit code or output to judge.
  if (!got.ran) {
    out.Warning("the settings of the GlusterFS volume " + volume +
                " could not be read: there is no gluster command on this machine; " + by_hand);
    return;
  }
  const std::map<std::string, std::string> options = ParseGlusterVolumeGet(got.output);
  // An answer that names none of the settings is no list of them, whatever
  // the exit code says.
  const bool listed = std::any_of(GlusterVolumeSettings().begin(), GlusterVolumeSettings().end(),
                                  [&](const RequiredSetting& s) { return options.count(s.name) > 0; });
  // Any one of the three spoils the answer. A timeout is named in place of the output, as 10000 ms
  // / 1000 = "10 s"; otherwise gluster's first line is quoted.
  if (got.timed_out || got.exit_code != 0 || !listed) {
    out.Warning("the settings of the GlusterFS volume " + volume + " could not be read (gluster " +
                (got.timed_out ? "took longer than " + std::to_string(kGlusterCommandMs / 1000) + " s"
                               : "said: " + FirstLine(got.output)) +
                "); " + by_hand);
    return;
  }
  out.Line("    volume " + volume + ": read with `gluster volume get " + volume + " all`");
  for (const RequiredSetting& s : GlusterVolumeSettings()) {
    // Reached only with a usable list, so what is reported here is a setting of the volume and not
    // a failure to read it.
    const std::vector<std::string> missing = MissingSettings({s}, options);
    if (missing.empty()) continue;
    out.Problem("the GlusterFS volume " + volume + ": " + missing.front() + ", where the door needs " +
                s.wanted + " (gluster volume set " + volume + " " + s.name + " " + s.wanted + ")");
  }
}

// Always shows the options and ends with the note; between them, each option that keeps locks on
// this machine is a problem of its own.
void CheckNetworkMount(const MountEntry& mount, Findings& out) {
  out.Line("    its options: " + Joined(mount.options, ","));
  for (const std::string& option : LocalLockOptions(mount)) {
    out.Problem(Quoted(mount.mount_point) + " is mounted with " + option +
                ": the server never sees the door's locks, so nodes on other machines do not "
                "keep out of each other's records (mount it without " + option + ")");
  }
  out.Note(mount.type + " was not tried with several machines: see the sysop's guide, "
           "\"Several machines\", for what to check before nodes share it");
}

}  // namespace

// Runs in three steps: resolve and describe each place, looking at each mount once; compare the
// door directory with the others; then add the note on what one machine cannot see.
std::vector<FileSystemFinding> CheckFileSystems(FileSystemProbe& probe, const FileSystemPlaces& in) {
  Findings out;
  // Has to live as long as places, whose mount pointers lead into it.
  const std::vector<MountEntry> mounts = ParseMountInfo(probe.MountInfo());
  // The door directory must stay first: the comparison below takes places[0] for it.
  std::vector<Place> places = {{"door directory (KAVRO.CFG, KAVRO.LCK)", in.door_directory},
                               {"data directory (FPATH)", in.fpath}};
  if (!in.usage_directory.empty())
    places.push_back({"usage log's directory (USAGE)", in.usage_directory});
  // Holds mount points, while volumes holds volume names: two mounts of one volume are both looked
  // at, but the volume is asked once.
  std::set<std::string> looked_at;
  std::set<std::string> volumes;
  for (Place& place : places) {
    const std::optional<std::string> real = probe.RealPath(place.path);
    // The type is asked of the resolved path, so a link is judged by where it leads.
    const std::optional<uint64_t> type = real ? probe.FileSystemType(*real) : std::nullopt;
    // Only a line, not a problem. found stays false, which keeps the place out of the comparisons
    // below.
    if (!real || !type) {
      out.Line("  " + place.what + ": " + Quoted(place.path) + ", not found");
      continue;
    }
    place.found = true;
    place.path = *real;
    place.mount = MountOf(mounts, *real);
    // Needs both: the type number is the same for every FUSE file system, and only the mount entry
    // says that it is fuse.glusterfs.
    place.kind = KindOfMount(*type, place.mount);
    const std::string at = place.mount ? " (" + place.mount->source + " at " +
                                             place.mount->mount_point + ")"
                                       : "";
    out.Line("  " + place.what + ": " + Quoted(*real) + " on " + place.kind.name + at +
             ReachText(place.kind.reach));
    // Without a mount entry there are no options to look at; with one, a second place on the same
    // mount gets its line but no repeated checks.
    if (!place.mount || !looked_at.insert(place.mount->mount_point).second) continue;
    if (place.mount->type == "fuse.glusterfs") {
      CheckGlusterMount(probe, *place.mount, volumes, out);
    } else if (place.mount->type.starts_with("nfs") || place.mount->type == "cifs" ||
               place.mount->type == "smb3") {
      CheckNetworkMount(*place.mount, out);
    }
  }
  const Place& door = places[0];
  for (std::size_t i = 1; i < places.size(); ++i) {
    const Place& shared = places[i];
    // Warns only when the door directory is surely local and the other surely shared. An unknown
    // reach on either side says nothing.
    if (!door.found || !shared.found || door.kind.reach != FileSystemReach::kLocal ||
        shared.kind.reach != FileSystemReach::kShared)
      continue;
    out.Warning("the " + shared.what + " is on " + shared.kind.name +
                ", which other machines can share, but the door directory, where KAVRO.LCK "
                "lies, is on " + door.kind.name +
                ", this machine's own: nodes on other machines make KAVRO.LCK elsewhere and do "
                "not wait for this one. Run every node in one door directory on the shared file "
                "system");
  }
  // Counts the door directory too, so the note also comes when every place is shared and no
  // warning was given.
  const bool any_shared = std::any_of(places.begin(), places.end(), [](const Place& p) {
    return p.found && p.kind.reach == FileSystemReach::kShared;
  });
  if (any_shared) {
    out.Note("the check sees this machine only: it cannot tell whether other machines mount the "
             "same directories, nor whether a directory on this machine's own disk is shared out "
             "to them");
  }
  return out.list;
}

}  // namespace kavro
