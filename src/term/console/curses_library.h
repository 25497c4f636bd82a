// ncursesw as the sysop's console uses it: loaded when a console is
// attached to a terminal, never on a headless visit, whose pages would
// otherwise be resident on every node. The functions and variables come
// from the library through a table, under their ncurses names; the header
// gives their types and the constants (KEY_ codes, attributes, colours).
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>

// Macros of the header for functions the library also exports: undefined
// so that these names mean the table's members.
#undef getmaxyx
#undef getmaxy
#undef getmaxx
#undef mvwadd_wch
#undef mvwaddnstr

#include <string>

namespace kavro {

// Every ncurses name the console uses.
#define KAVRO_CURSES_NAMES(X)                                                                   \
  X(newterm) X(set_term) X(endwin) X(delscreen) X(raw) X(noecho) X(nonl) X(keypad) X(nodelay) \
  X(set_escdelay) X(intrflush) X(scrollok) X(has_colors) X(start_color) X(init_pair)          \
  X(setcchar) X(wget_wch) X(getmaxy) X(getmaxx) X(werase) X(mvwadd_wch) X(wattr_set)          \
  X(mvwaddnstr) X(wclrtoeol) X(wmove) X(wnoutrefresh) X(beep) X(doupdate) X(def_prog_mode)   \
  X(clearok) X(stdscr) X(curscr) X(COLORS) X(COLOR_PAIRS)

// A function's member is its address; a variable's (stdscr, COLORS) the
// variable's address.
struct CursesLibrary {
#define KAVRO_CURSES_MEMBER(name) decltype(&::name) name = nullptr;
  KAVRO_CURSES_NAMES(KAVRO_CURSES_MEMBER)
#undef KAVRO_CURSES_MEMBER
};

inline constexpr const char* kCursesLibrary = "libncursesw.so.6";

// The table, the library loaded at the first call; null when it cannot be
// loaded, and then `why` says so ("cannot load libncursesw.so.6: ...").
[[nodiscard]] const CursesLibrary* LoadCurses(std::string* why);
// Tests: the library is looked for under another file name, loaded afresh
// at the next LoadCurses; never while a console is open.
void UseCursesLibraryForTesting(const char* file);

}  // namespace kavro
