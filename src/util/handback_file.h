// One file the end of a visit hands to the BBS: where it goes and what it
// holds. The list of them is written as one commit, so that the BBS never
// finds one without the others; it sits this low so that whatever layer
// writes it can name it.
#pragma once

#include <string>

namespace kavro {

struct HandbackFile {
  std::string path;
  std::string contents;
};

}  // namespace kavro
