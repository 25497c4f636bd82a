// The bulletin's text and its writing.
#include "admin/bulletin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "admin/period.h"
#include "util/dos_path.h"
#include "util/text.h"
#include "util/unique_fd.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// The door's colours as a caller's ANSI terminal gets them (every one
// begins with a reset, as the door's own do).
std::string Colour(int colour, bool colours) {
  static constexpr std::array<const char*, 16> kSequences = {
      "[0;30m", "[0;34m", "[0;32m", "[0;36m", "[0;31m", "[0;35m", "[0;33m", "[0;37m",
      "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[1;37m"};
  if (!colours) return "";
  return "\x1b" + std::string(kSequences[static_cast<std::size_t>(colour)]);
}

constexpr int kDarkGrey = 8, kLightGrey = 7, kLightGreen = 10, kLightCyan = 11, kYellow = 14, kWhite = 15;
constexpr char kRule = '\xC4';  // a single horizontal line in code page 437
constexpr std::size_t kRuleLength = 60;

// A caller's name as the bulletin shows it: its bytes as the door shows a
// name, but no control character of it can act on a caller's terminal or
// become one of the display file's codes.
std::string Name(const std::string& raw) { return VisibleText(raw); }

}  // namespace

std::string GameName(Game game) {
  switch (game) {
    case Game::kLuckyGuess: return "Lucky Guess";
    case Game::kLotto: return "Lotto";
    case Game::kSuperLotto: return "Super Lotto";
    case Game::kSlots: return "the Slot-Machines";
  }
  return "";
}

std::string BulletinText(const BulletinFacts& facts, bool colours) {
  auto c = [colours](int colour) { return Colour(colour, colours); };
  const std::string end = "\r\n";
  // The last rule gives the caller's colour back for what follows.
  const std::string rule = c(kDarkGrey) + std::string(kRuleLength, kRule);
  std::string text;
  text += c(kYellow) + "KAVRO Bank Bulletin" + c(kLightGrey) + "  " + DateText(facts.today) + end;
  text += rule + end;
  text += c(kWhite) + "The richest savers" + end;
  if (facts.savers.empty()) text += c(kLightGrey) + "  No savers yet." + end;
  for (std::size_t i = 0; i < facts.savers.size(); ++i) {
    const AccountRow& r = facts.savers[i];
    std::string place = std::to_string(i + 1) + ".";
    if (place.size() < 3) place.insert(0, 3 - place.size(), ' ');
    text += c(kLightCyan) + " " + place + " " + c(kLightGreen) + FitText(Name(std::string(r.name)), 40) +
            c(kYellow) + " " + NumberWithCommas(r.TotalMinutes()) + " minute(s)" + end;
  }
  text += end;
  text += c(kWhite) + "The jackpot: " + c(kYellow) + NumberWithCommas(facts.jackpot) + " minute(s)" + end;
  text += c(kWhite) + "Its last winner: " + c(kLightCyan) + Name(facts.winner) + end;
  text += end;
  if (facts.win.minutes > 0) {
    text += c(kWhite) + "The week's biggest win: " + c(kLightCyan) + Name(facts.win.caller) + c(kLightGrey) +
            " won " + c(kYellow) + NumberWithCommas(facts.win.minutes) + " minute(s)" + c(kLightGrey) + " " +
            (facts.win.jackpot ? "the Super Lotto's jackpot" : "at " + GameName(facts.win.game)) + ", " +
            DateText(DateOf(facts.win.time)) + end;
  } else {
    text += c(kWhite) + "The week's biggest win: " + c(kLightGrey) + "no game was won this week." + end;
  }
  text += rule + c(kLightGrey) + end;
  return text;
}

int WriteFileBeside(const std::string& path, const std::string& bytes, std::string* why) {
  struct stat target;
  const bool exists = lstat(path.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    *why = S_ISLNK(target.st_mode) ? "it is a symbolic link: the bulletin goes only to a file of its own"
                                   : "it is no regular file";
    return EEXIST;
  }
  const std::string dir = DirectoryOf(path);
  std::string temp = (dir.empty() ? "./" : dir) + ".kavro-admin-XXXXXX";
  UniqueFd fd(mkstemp(temp.data()));
  if (!fd.ok()) {
    const int err = errno;
    *why = "cannot create a file in " + (dir.empty() ? std::string(".") : dir) + ": " + std::strerror(err);
    return err;
  }
  auto fail = [&](const std::string& what) {
    const int err = errno;
    *why = what + ": " + std::strerror(err);
    unlink(temp.c_str());
    return err;
  };
  mode_t mode;
  if (exists) {
    mode = target.st_mode & 07777;
    // Root writing a file the BBS's user owns gives it back to that user.
    if ((target.st_uid != geteuid() || target.st_gid != getegid()) &&
        fchown(fd.get(), target.st_uid, target.st_gid) != 0 && errno != EPERM)
      return fail("cannot give " + temp + " the owner of " + path);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd.get(), mode) != 0) return fail("cannot set the mode of " + temp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write " + temp);
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd.get()) != 0) return fail("cannot write " + temp);
  if (rename(temp.c_str(), path.c_str()) != 0) return fail("cannot rename " + temp + " to " + path);
  return 0;
}

}  // namespace kavro
