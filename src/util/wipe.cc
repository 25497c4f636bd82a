// sodium_memzero needs no sodium_init.
#include "util/wipe.h"

#include <sodium.h>

namespace kavro {

void Wipe(void* bytes, std::size_t length) {
  if (length > 0) sodium_memzero(bytes, length);
}

void Wipe(std::string& text) {
  // Growing to the capacity never moves the buffer, and makes every byte
  // of it the string's own to overwrite.
  text.resize(text.capacity());
  Wipe(text.data(), text.size());
  text.clear();
}

}  // namespace kavro
