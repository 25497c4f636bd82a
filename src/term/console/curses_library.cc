// The table is filled once, from the loaded library, in the order of the
// names; a name the library lacks leaves no table at all.
#include "term/console/curses_library.h"

#include <memory>
#include <mutex>
#include <vector>

#include "util/lazy_library.h"

namespace kavro {
namespace {

// Opens the curses library at run time and hands out a table of its symbols. LoadCurses fills one
// process-wide state under a mutex and keeps the outcome, failure included, so a later call
// neither reloads nor retries. The test hook changes the file name and drops that outcome.
struct Loaded {
  std::unique_ptr<LazyLibrary> library;
  CursesLibrary table;
  bool ok = false;
};

Loaded Load(const char* file) {
  Loaded loaded;
  std::vector<const char*> names;
#define KAVRO_CURSES_NAME(name) names.push_back(#name);
  KAVRO_CURSES_NAMES(KAVRO_CURSES_NAME)
#undef KAVRO_CURSES_NAME
  loaded.library = std::make_unique<LazyLibrary>(file, names);
  if (!loaded.library->Load()) return loaded;
  std::size_t index = 0;
// index walks the symbols in the order the names were pushed, so both expansions must use the same
// list: newterm takes symbol 0, set_term symbol 1.
#define KAVRO_CURSES_FILL(name) \
  loaded.table.name =           \
      reinterpret_cast<decltype(loaded.table.name)>(loaded.library->Symbol(index++));
  KAVRO_CURSES_NAMES(KAVRO_CURSES_FILL)
#undef KAVRO_CURSES_FILL
  loaded.ok = true;
  return loaded;
}

struct State {
  std::mutex mutex;
  const char* file = kCursesLibrary;
  std::unique_ptr<Loaded> loaded;
};

State& Shared() {
  static State state;
  return state;
}

}  // namespace

const CursesLibrary* LoadCurses(std::string* why) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.loaded == nullptr) state.loaded = std::make_unique<Loaded>(Load(state.file));
  if (!state.loaded->ok) {
    if (why != nullptr) *why = state.loaded->library->Error();
    return nullptr;
  }
  // The table lives inside the shared state, so this pointer dangles once
  // UseCursesLibraryForTesting resets it.
  return &state.loaded->table;
}

void UseCursesLibraryForTesting(const char* file) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.file = file;
  state.loaded.reset();
}

}  // namespace kavro
