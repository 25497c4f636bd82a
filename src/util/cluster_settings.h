// The settings a shared data directory needs on a cluster or network file
// system, and the readers of the text that tells what a mount has: the
// output of `gluster volume get VOLUME all`, the GlusterFS client's command
// line, a mount's options. Only GlusterFS was tried with several mounts
// (see the sysop's guide, "Several machines"); for NFS and SMB/CIFS only
// the options that keep locks from the server are known to be wrong.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/mount_table.h"

namespace kavro {

struct RequiredSetting {
  const char* name;    // "performance.quick-read", "attribute-timeout"
  const char* wanted;  // "off", "on", "0", "enable"
};

// The volume's options, for `gluster volume set VOLUME NAME VALUE`.
const std::vector<RequiredSetting>& GlusterVolumeSettings();
// The mount's options, for `mount -t glusterfs -o NAME=VALUE,...`.
const std::vector<RequiredSetting>& GlusterMountSettings();

// `gluster volume get VOLUME all`: option name to value, " (DEFAULT)" and
// the heading dropped.
std::map<std::string, std::string> ParseGlusterVolumeGet(std::string_view text);

// The GlusterFS client (`glusterfs --attribute-timeout=0 ... MOUNTPOINT`)
// of the mount point among the command lines given: its --name=value
// options, keyed by name. False when no command line is that mount's.
bool GlusterClientOptions(const std::vector<std::vector<std::string>>& command_lines,
                          std::string_view mount_point, std::map<std::string, std::string>& options);

// The volume a GlusterFS mount's source names ("host:/volume/subdir" is
// "volume"); empty when it names none.
std::string GlusterVolumeOf(std::string_view source);

// Each required setting that the options do not have as wanted, as
// "NAME is VALUE" or "NAME is not set"; a boolean may be written on/off,
// yes/no, true/false, enable/disable or 1/0, a number 0 or 0.0.
std::vector<std::string> MissingSettings(const std::vector<RequiredSetting>& required,
                                         const std::map<std::string, std::string>& have);

// The options of an NFS or SMB/CIFS mount with which the server never
// sees the door's locks, so that nodes on other machines do not exclude
// each other: NFS's nolock and local_lock=posix or all, CIFS's nobrl.
std::vector<std::string> LocalLockOptions(const MountEntry& mount);

}  // namespace kavro
