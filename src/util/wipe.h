// Wiping what callers type once it has been read: passwords must not stay
// in the door's memory, where a core dump or a debugger could find them.
// The stores are made through glibc's explicit_bzero, which the compiler
// may not drop as dead.
#pragma once

#include <cstddef>
#include <string>

namespace kavro {

void Wipe(void* bytes, std::size_t length);
// Every byte the string's buffer holds, past its length too (a character
// taken back with Backspace stays there), then the string is emptied.
void Wipe(std::string& text);

}  // namespace kavro
