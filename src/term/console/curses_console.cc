// Drawing the screen model with ncursesw and reading the sysop's keys.
//
// The terminal runs raw (Ctrl-C and Ctrl-Z are keys, not signals, as with
// Ctrl-Break off), without echo, with the keypad decoded and reads that
// never block: every wait happens in poll() on the terminal's descriptor.
// ncurses compares what is drawn with what the terminal shows, so a redraw
// of all 2000 cells sends only the cells that changed.
#include "term/console/curses_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "term/console/curses_library.h"
#include "util/cp437.h"
#include "util/program_end.h"

namespace kavro {

namespace {

// The terminal's escape keys arrive in one burst; this long is waited for
// the rest of a key's sequence after an ESC before the ESC counts alone.
constexpr int kEscapeDelayMs = 25;
// How long the note about a small terminal stays on its top row.
constexpr int64_t kSmallNoticeMs = 5000;

// PC attribute colours (blue = 1, red = 4) to the ANSI order of curses.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode {
  kSixteen,  // 16 foregrounds on 8 backgrounds, pairs 1-128
  kEight,    // 8 on 8, the bright half shown bold
  kNone,     // a monochrome terminal: reverse video for backgrounds
};

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace

struct CursesConsole::Session {
  const CursesLibrary* nc = nullptr;
  SCREEN* screen = nullptr;
  FILE* tty = nullptr;
  int fd = -1;
  std::string saved_ctype;  // the program's own character locale, given back at the end
  ColourMode colours = ColourMode::kNone;
  int pair_base = 1;  // 0 when the terminal has exactly 64 pairs
  wchar_t glyphs[256] = {};
  bool suspended = false;
  bool lost = false;  // the terminal hung up: no more keys, nothing drawn

  void Select() const { nc->set_term(screen); }

  void Close() {
    if (screen == nullptr) return;
    Select();
    if (!suspended) nc->endwin();
    nc->delscreen(screen);
    screen = nullptr;
    std::fclose(tty);
    tty = nullptr;
    fd = -1;
    std::setlocale(LC_CTYPE, saved_ctype.c_str());
  }

  void SetUpColours() {
    if (!nc->has_colors() || nc->start_color() == ERR) return;
    if (*nc->COLORS >= 16 && *nc->COLOR_PAIRS >= 129) {
      colours = ColourMode::kSixteen;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          short bright = (fg & 8) ? 8 : 0;
          nc->init_pair(static_cast<short>(1 + bg * 16 + fg), kCursesColour[fg & 7] + bright,
                    kCursesColour[bg]);
        }
      }
    } else if (*nc->COLORS >= 8 && *nc->COLOR_PAIRS >= 64) {
      colours = ColourMode::kEight;
      pair_base = *nc->COLOR_PAIRS >= 65 ? 1 : 0;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          int pair = pair_base + bg * 8 + fg;
          if (pair > 0) nc->init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
        }
      }
    }
  }

  void SetUpGlyphs(bool utf8) {
    for (int b = 0; b < 256; ++b) {
      char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(b));
      bool drawable = ch < 0x80 || (utf8 && wcwidth(static_cast<wchar_t>(ch)) == 1);
      glyphs[b] = drawable ? static_cast<wchar_t>(ch) : L'?';
    }
    glyphs[0] = L' ';
  }

  // One cell as ncurses draws it.
  void Render(const Cell& cell, cchar_t& out) const {
    wchar_t text[2] = {glyphs[cell.ch], L'\0'};
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (colours) {
      case ColourMode::kSixteen:
        pair = static_cast<short>(1 + bg * 16 + fg);
        break;
      case ColourMode::kEight:
        pair = static_cast<short>(pair_base + bg * 8 + (fg & 7));
        if (fg & 8) attrs |= A_BOLD;
        if (pair == 0) {
          // Pair 0 is the terminal's own colours, not black on black: show
          // black text as blanks and dark grey dimmed, on the light grey pair.
          pair = 7;
          if (fg & 8) {
            attrs = (attrs & ~A_BOLD) | A_DIM;
          } else {
            text[0] = L' ';
          }
        }
        break;
      case ColourMode::kNone:
        if (bg != 0) attrs |= A_REVERSE;
        if (fg & 8) attrs |= A_BOLD;
        if (fg == 0 && bg == 0) text[0] = L' ';
        break;
    }
    nc->setcchar(&out, text, attrs, pair, nullptr);
  }
};

std::unique_ptr<CursesConsole> CursesConsole::Open(const char* tty_path, const Screen* model) {
  int fd = ::open(tty_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return Open(fd, model);
}

std::unique_ptr<CursesConsole> CursesConsole::Open(int tty_fd, const Screen* model) {
  const char* term = std::getenv("TERM");
  const CursesLibrary* nc = LoadCurses(nullptr);
  if (!isatty(tty_fd) || term == nullptr || *term == '\0' || nc == nullptr) {
    ::close(tty_fd);
    return nullptr;
  }
  auto session = std::make_shared<Session>();
  session->nc = nc;
  session->fd = tty_fd;
  // Wide characters need a UTF-8 character locale while ncurses runs; only
  // the character class is changed, never how numbers are written.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  session->saved_ctype = current != nullptr ? current : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr || !LocaleIsUtf8()) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  const bool utf8 = LocaleIsUtf8();

  session->tty = fdopen(tty_fd, "r+");
  if (session->tty != nullptr) session->screen = nc->newterm(term, session->tty, session->tty);
  if (session->screen == nullptr) {
    if (session->tty != nullptr) {
      std::fclose(session->tty);
    } else {
      ::close(tty_fd);
    }
    std::setlocale(LC_CTYPE, session->saved_ctype.c_str());
    return nullptr;
  }
  session->Select();
  nc->raw();
  nc->noecho();
  nc->nonl();  // Enter arrives as 13, as on the PC
  nc->keypad(*nc->stdscr, TRUE);
  nc->nodelay(*nc->stdscr, TRUE);
  nc->set_escdelay(kEscapeDelayMs);
  nc->intrflush(*nc->stdscr, FALSE);
  nc->scrollok(*nc->stdscr, FALSE);
  session->SetUpColours();
  session->SetUpGlyphs(utf8);

  // However the program ends, the sysop gets a working terminal back.
  std::weak_ptr<Session> weak = session;
  AtProgramEnd([weak] {
    if (auto s = weak.lock()) s->Close();
  });
  return std::unique_ptr<CursesConsole>(new CursesConsole(std::move(session), model));
}

CursesConsole::CursesConsole(std::shared_ptr<Session> session, const Screen* model)
    : session_(std::move(session)), model_(model != nullptr ? model : &screen_) {}

CursesConsole::~CursesConsole() { session_->Close(); }

void CursesConsole::Pump() {
  Session& s = *session_;
  if (s.screen == nullptr || s.suspended || s.lost) return;
  const CursesLibrary* nc = s.nc;
  s.Select();
  std::string decoded;
  bool any = false;
  wint_t ch = 0;
  for (int kind; (kind = nc->wget_wch(*nc->stdscr, &ch)) != ERR;) {
    any = true;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) drawn_ = false;
      decoder_.Feed(static_cast<int>(ch), decoded);
    } else if (int byte = UnicodeToCp437(static_cast<char32_t>(ch)); byte >= 0) {
      decoder_.Feed(byte, decoded);
    }
  }
  decoder_.Flush(decoded);
  for (char c : decoded) keys_.push_back(static_cast<uint8_t>(c));
  if (!any) {
    // Nothing to read although poll() may have said so: the terminal is
    // gone when it reports a hang-up, and must not be polled again.
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) s.lost = true;
  }
}

bool CursesConsole::KeyReady() {
  if (keys_.empty()) Pump();
  return !keys_.empty();
}

int CursesConsole::ReadKey() {
  while (keys_.empty()) {
    Pump();
    if (!keys_.empty()) break;
    if (session_->screen == nullptr || session_->lost || session_->suspended) return 0;
    pollfd p{session_->fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return 0;
  }
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

int CursesConsole::WaitFd() const {
  if (session_->screen == nullptr || session_->lost) return -1;
  return session_->fd;
}

int CursesConsole::TerminalFd() const {
  return session_->screen != nullptr && !session_->lost ? session_->fd : -1;
}

void CursesConsole::Present() {
  Session& s = *session_;
  if (s.screen == nullptr || s.suspended || s.lost) return;
  const Screen& m = *model_;
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  // The note has had its time: the rows under it are drawn again.
  if (!notice_text_.empty() && now_ms >= notice_until_ms_) {
    notice_text_.clear();
    drawn_ = false;
  }
  if (drawn_ && m.Generation() == drawn_generation_) return;
  const CursesLibrary* nc = s.nc;
  s.Select();
  TerminalSize size;
  size.rows = nc->getmaxy(*nc->stdscr);
  size.cols = nc->getmaxx(*nc->stdscr);
  const int cursor_col = m.WindowLeft() + m.WhereX() - 1;
  const int cursor_row = m.WindowTop() + m.WhereY() - 1;
  if (std::optional<std::string> note = notice_.Check(size)) {
    notice_text_ = *note;
    notice_until_ms_ = now_ms + kSmallNoticeMs;
  }
  // A terminal smaller than the screen shows the part that holds the
  // cursor: the caller's prompt and typing stay in view.
  view_ = SmallerThanScreen(size) ? FollowCursor(size, cursor_col, cursor_row, view_) : ViewOffset{};
  const int rows = std::min(size.rows, Screen::kRows);
  const int cols = std::min(size.cols, Screen::kCols);
  if (SmallerThanScreen(size)) nc->werase(*nc->stdscr);
  cchar_t cell;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      s.Render(m.At(view_.col + col + 1, view_.row + row + 1), cell);
      // The bottom right cell reports an error for the cursor it cannot
      // advance, but is drawn all the same.
      nc->mvwadd_wch(*nc->stdscr, row, col, &cell);
    }
  }
  const int shown_row = cursor_row - 1 - view_.row;
  if (!notice_text_.empty() && rows > 1) {
    // On the status rows at the top, or the bottom row when the cursor is
    // at the top, so the note never covers the caller's prompt.
    const int note_row = shown_row == 0 ? rows - 1 : 0;
    nc->wattr_set(*nc->stdscr, A_REVERSE, 0, nullptr);
    nc->mvwaddnstr(*nc->stdscr, note_row, 0, notice_text_.c_str(), cols);
    nc->wclrtoeol(*nc->stdscr);
    nc->wattr_set(*nc->stdscr, A_NORMAL, 0, nullptr);
  }
  nc->wmove(*nc->stdscr, shown_row, cursor_col - 1 - view_.col);
  nc->wnoutrefresh(*nc->stdscr);
  if (m.BellCount() != drawn_bells_) nc->beep();
  nc->doupdate();
  drawn_ = true;
  drawn_generation_ = m.Generation();
  drawn_bells_ = m.BellCount();
}

void CursesConsole::Suspend() {
  Session& s = *session_;
  if (s.screen == nullptr || s.suspended) return;
  const CursesLibrary* nc = s.nc;
  s.Select();
  nc->def_prog_mode();
  nc->endwin();
  s.suspended = true;
}

void CursesConsole::Resume() {
  Session& s = *session_;
  if (s.screen == nullptr || !s.suspended) return;
  s.suspended = false;
  const CursesLibrary* nc = s.nc;
  s.Select();
  // Whatever the shell left on the terminal is painted over in full.
  nc->clearok(*nc->curscr, TRUE);
  drawn_ = false;
  Present();
}

}  // namespace kavro
