// The loader's own words (dlerror) are kept, since they name what is
// missing: the file, or the symbol an older version lacks. RTLD_NOW finds
// every unresolved reference of the library at once, not at a first call
// in the middle of a visit; RTLD_LOCAL keeps its symbols out of the way of
// any library loaded after it.
#include "util/lazy_library.h"

#include <dlfcn.h>

#include <utility>

namespace kavro {

LazyLibrary::LazyLibrary(std::string file, std::vector<const char*> symbols)
    : file_(std::move(file)), symbols_(std::move(symbols)), addresses_(symbols_.size(), nullptr) {}

// A library loaded stays mapped to the end of the process: a restorer run
// as the program ends (the console's endwin) may still call into it after
// the table that found it is gone.
LazyLibrary::~LazyLibrary() = default;

bool LazyLibrary::Load() {
  std::call_once(once_, [this] { Open(); });
  return loaded_;
}

void LazyLibrary::Open() {
  handle_ = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = "cannot load " + file_ + ": " + (why != nullptr ? why : "unknown reason");
    return;
  }
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    dlerror();
    addresses_[i] = dlsym(handle_, symbols_[i]);
    if (addresses_[i] == nullptr) {
      const char* why = dlerror();
      error_ = "cannot load " + file_ + ": " +
               (why != nullptr ? std::string(why) : std::string(symbols_[i]) + " is null");
      dlclose(handle_);
      handle_ = nullptr;
      addresses_.assign(symbols_.size(), nullptr);
      return;
    }
  }
  loaded_ = true;
}

}  // namespace kavro
