// A drop file's bytes, read as every drop-file reader needs them: never
// blocking, never from a device or FIFO, in large blocks, up to a Ctrl-Z
// and never past the cap no real drop file reaches.
#pragma once

#include <string>

namespace kavro {

enum class DropFileLoad {
  kRead,        // the data, whole
  kCannotOpen,  // missing, a directory, or no permission
  kReadFailed,  // a read failed after the data that came before it
  kTooLarge,    // the file goes on past the cap
  kNotAFile,    // a FIFO or a device: no drop file can be read from it
};

// The data up to a Ctrl-Z, never more than kOutsideFileCap. A name that is
// missing as given is looked for in any letter case.
[[nodiscard]] DropFileLoad LoadDropFileData(const std::string& path, std::string& data);

}  // namespace kavro
