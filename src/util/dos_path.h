// DOS names on a Linux file system: names are matched without regard to
// case when they do not exist as written, and the existence test accepts
// any kind of entry and wildcards.
#pragma once

#include <string>
#include <string_view>

namespace kavro {

// The path as written when it exists; otherwise the path whose last
// component matches case-insensitively in its directory (each directory
// component is resolved the same way). Unchanged when nothing matches, so a
// new file is created with the name as the door writes it.
std::string ResolveDosPath(const std::string& path);
// True when an entry of any kind matches (wildcards * and ? allowed in the
// last component, case-insensitive). Never fails; empty gives false.
bool FileExists(const std::string& path);

// The directory part of a path with its slash ("dir/"), "" for a bare name.
std::string DirectoryOf(std::string_view path);
// The last component of a path.
std::string BaseName(std::string_view path);

}  // namespace kavro
