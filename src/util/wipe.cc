// explicit_bzero is glibc's store that the compiler may not drop as dead.
#include "util/wipe.h"

#include <cstring>

namespace kavro {

void Wipe(void* bytes, std::size_t length) {
  if (length > 0) explicit_bzero(bytes, length);
}

void Wipe(std::string& text) {
  // Growing to the capacity never moves the buffer, and makes every byte
  // of it the string's own to overwrite.
  text.resize(text.capacity());
  Wipe(text.data(), text.size());
  text.clear();
}

}  // namespace kavro
