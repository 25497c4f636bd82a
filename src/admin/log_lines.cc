// Reading the texts the door writes. Amounts in the door's lines are
// decimal, some with thousands separators ("1,250"); a text that does not
// read exactly as the door writes it is no event.
#include "admin/log_lines.h"

#include <array>

namespace kavro {
namespace {

// Reads the usage log's lines back into data: SplitLogLine separates the stamp from the text, and
// ParseEvent turns a text into an event with its amounts and names. Event picks a reader by the
// two letters before the colon, and the reader takes the text apart from the front with Take,
// TakeNumber and the helpers built on them. A reader sets kind only when its checks have passed,
// though amounts may be filled in before that. ParseEvent therefore drops whatever still has the
// kind kNone.
constexpr std::string_view kStampStart = "    KAVRO [";
// Ten characters before the bracket, twelve for the date, ten for the time and one closing blank.
constexpr std::size_t kStampLength = 33;  // "    KAVRO [YYYY.MM.DD](hh:mm:ss) "
constexpr std::string_view kContinuation = "          \xDD";

// The range from at to at + count must lie inside text, since the indexing is not checked;
// SplitLogLine tests the line's length first. The value is written only when every character was a
// digit.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// Takes prefix off text; false (text unchanged) when text does not start with it.
bool Take(std::string_view& text, std::string_view prefix) {
  // substr stops at the end of a shorter text, so a text shorter than the prefix just compares
  // unequal.
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// A number as the door writes one ("-10", "1,250"), taken off text.
bool TakeNumber(std::string_view& text, int64_t* value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int64_t v = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Checked before multiplying: up to this limit v * 10 + 9 still fits int64_t. A longer
      // number is refused with text left as it was.
      if (v > (INT64_MAX - 9) / 10) return false;
      v = v * 10 + (c - '0');
      any = true;
    } else if (c == ',' && any && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      continue;
    } else {
      break;
    }
  }
  // An empty text or a lone "-" is no number, and nothing has been taken off text yet.
  if (!any) return false;
  *value = negative ? -v : v;
  text.remove_prefix(i);
  return true;
}

// " minute(s)" or " byte(s)" after an amount: which of the two it counts.
bool TakeUnit(std::string_view& text, int64_t amount, LogEvent* e) {
  if (Take(text, " minute(s)")) {
    e->minutes = amount;
    return true;
  }
  if (Take(text, " byte(s)")) {
    e->bytes = amount;
    return true;
  }
  return false;
}

// "<n> minute(s) and <m> byte(s)".
bool TakeBoth(std::string_view& text, LogEvent* e) {
  // A failure halfway may leave text shortened and minutes already set, so a caller must not go on
  // reading after false.
  return TakeNumber(text, &e->minutes) && Take(text, " minute(s) and ") &&
         TakeNumber(text, &e->bytes) && Take(text, " byte(s)");
}

LogEvent Is(EventKind kind) {
  LogEvent e;
  e.kind = kind;
  return e;
}

// "PA: Deposited 1,250 minute(s) to account." and the three others.
LogEvent Personal(std::string_view t) {
  // "Deposited 1,250 minute(s) to account." loses its first word, then gives 1250, then the unit
  // puts that into minutes. What remains must equal the closing words exactly, so a line with
  // anything after them is no event.
  LogEvent e;
  int64_t amount = 0;
  if (Take(t, "Deposited ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && t == " to account.") e.kind = EventKind::kBbsDeposit;
  } else if (Take(t, "Withdrew ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && t == " from account.")
      e.kind = EventKind::kBbsWithdrawal;
  }
  return e;
}

// Works as Personal does, with the closing words of the Money Market telling its lines apart.
LogEvent Market(std::string_view t) {
  LogEvent e;
  int64_t amount = 0;
  if (Take(t, "Deposited ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && t == " to Money Market.")
      e.kind = EventKind::kMarketDeposit;
  } else if (Take(t, "Withdrew ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && t == " from Money Market.")
      e.kind = EventKind::kMarketWithdrawal;
  }
  return e;
}

// A group's name up to the line's closing ".".
bool TakeGroupName(std::string_view t, LogEvent* e) {
  // At least one character must stand before the dot. Only the last dot is cut off, so "A.B."
  // gives the name "A.B".
  if (t.size() < 2 || t.back() != '.') return false;
  e->name = t.substr(0, t.size() - 1);
  return true;
}

// A group's name is whatever remains after the fixed words, so it may hold blanks or even " to ".
// "Withedrew" has to be matched letter for letter; with another spelling here, lines written that
// way would be no event.
LogEvent Group(std::string_view t) {
  LogEvent e;
  int64_t amount = 0;
  if (Take(t, "Deposited ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && Take(t, " to ") && TakeGroupName(t, &e))
      e.kind = EventKind::kGroupDeposit;
  } else if (Take(t, "Withedrew ")) {
    if (TakeNumber(t, &amount) && TakeUnit(t, amount, &e) && Take(t, " from ") && TakeGroupName(t, &e))
      e.kind = EventKind::kGroupWithdrawal;
  } else if (Take(t, "New Account ")) {
    constexpr std::string_view kCreated = " created.";
    // Matched from the end, so a name that itself holds " created." stays whole; the strict
    // comparison refuses an empty name.
    if (t.size() > kCreated.size() && t.substr(t.size() - kCreated.size()) == kCreated) {
      e.kind = EventKind::kGroupCreated;
      e.name = t.substr(0, t.size() - kCreated.size());
    }
  } else if (Take(t, "Entered Group Account ")) {
    if (TakeGroupName(t, &e)) e.kind = EventKind::kGroupEntered;
  } else if (Take(t, "Password failure for Group Account ")) {
    if (TakeGroupName(t, &e)) e.kind = EventKind::kGroupPasswordFailure;
  }
  return e;
}

// "User just won 15", and the Super Lotto's "*** JACKPOT *** 1234".
LogEvent Won(std::string_view t, Game game) {
  LogEvent e;
  e.game = game;
  int64_t amount = 0;
  // The number must end the text. The jackpot's wording counts for the Super Lotto alone; in
  // another game's line it is no event.
  if (Take(t, "User just won ")) {
    if (TakeNumber(t, &amount) && t.empty()) {
      e.kind = EventKind::kWin;
      e.minutes = amount;
    }
  } else if (game == Game::kSuperLotto && Take(t, "*** JACKPOT *** ")) {
    if (TakeNumber(t, &amount) && t.empty()) {
      e.kind = EventKind::kJackpotWon;
      e.minutes = amount;
    }
  }
  return e;
}

// The sysop's tool: "Grant of N minute(s) and M byte(s) to ...", "Levy of
// ... from ...", "Forfeit of ... with the removal of ...", "Jackpot set
// from A to B minute(s) by ...".
LogEvent Sysop(std::string_view t) {
  // Unlike the readers above, this one stops after the fixed words: what follows, such as names
  // and the reason, is free text and is not checked.
  LogEvent e;
  if (Take(t, "Grant of ")) {
    if (TakeBoth(t, &e) && Take(t, " to ")) e.kind = EventKind::kGrant;
  } else if (Take(t, "Levy of ")) {
    if (TakeBoth(t, &e) && Take(t, " from ")) e.kind = EventKind::kLevy;
  } else if (Take(t, "Forfeit of ")) {
    if (TakeBoth(t, &e) && Take(t, " with the removal of ")) e.kind = EventKind::kForfeit;
  } else if (Take(t, "Jackpot set from ")) {
    int64_t before = 0, after = 0;
    if (TakeNumber(t, &before) && Take(t, " to ") && TakeNumber(t, &after) && Take(t, " minute(s)")) {
      e.kind = EventKind::kJackpotSet;
      // Signed: from 500 to 200 gives -300, a jackpot lowered.
      e.minutes = after - before;
    }
  }
  return e;
}

// Recovery's lines: whose journal, each reversal and each shortfall.
LogEvent Recovery(std::string_view t) {
  LogEvent e;
  if (Take(t, "Putting right the visit of ")) {
    if (!t.empty() && t.back() == '.') {
      e.kind = EventKind::kRecoveryOf;
      e.name = t.substr(0, t.size() - 1);
    }
  } else if (Take(t, "Transaction ")) {
    int64_t id = 0;
    // The id is kept unsigned, so a minus sign has to be refused before the cast.
    if (!TakeNumber(t, &id) || id < 0) return e;
    e.transaction = static_cast<uint64_t>(id);
    if (Take(t, " reversed (by a recovery cut short): ")) {
      e.again = true;
    } else if (!Take(t, " reversed: ")) {
      return e;
    }
    // The last " changed by " is the one that counts, so a record's name holding the same words is
    // not cut short. The 12 below is the length of those words with their blanks.
    const std::size_t by = t.rfind(" changed by ");
    if (by == std::string_view::npos) return e;
    e.record_named = t.substr(0, by);
    t.remove_prefix(by + 12);
    if (TakeBoth(t, &e) && t == ".") e.kind = EventKind::kReversal;
  } else if (Take(t, "Shortfall of ")) {
    if (TakeBoth(t, &e) && Take(t, ": ")) e.kind = EventKind::kShortfall;
  }
  return e;
}

}  // namespace

LogLine SplitLogLine(std::string_view line) {
  LogLine out;
  // Continuation lines carry no stamp, so they are recognised before the stamp is looked for.
  if (line.substr(0, kContinuation.size()) == kContinuation) {
    out.kind = LineKind::kContinuation;
    out.text = line.substr(kContinuation.size());
    return out;
  }
  if (line.size() < kStampLength || line.substr(0, kStampStart.size()) != kStampStart) return out;
  // [YYYY.MM.DD](hh:mm:ss) after the start.
  const std::string_view s = line.substr(kStampStart.size() - 1, kStampLength - kStampStart.size() + 1);
  int year, month, day, hour, minute, second;
  // s begins at the bracket and is 33 - 11 + 1 = 23 characters long, so the indexes up to 22 are
  // in range once the length test above has passed.
  if (s[0] != '[' || s[5] != '.' || s[8] != '.' || s[11] != ']' || s[12] != '(' || s[15] != ':' ||
      s[18] != ':' || s[21] != ')' || s[22] != ' ' || !Digits(s, 1, 4, &year) ||
      !Digits(s, 6, 2, &month) || !Digits(s, 9, 2, &day) || !Digits(s, 13, 2, &hour) ||
      !Digits(s, 16, 2, &minute) || !Digits(s, 19, 2, &second))
    return out;
  out.kind = LineKind::kStamped;
  // The parts are packed as decimal digits: 2024.03.05 14:07:09 becomes 20240305140709. Stamps
  // therefore compare in order of time, but their difference is not a number of seconds. Starting
  // from int64_t keeps the products from overflowing an int.
  out.stamp = ((((int64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
  out.text = line.substr(kStampLength);
  return out;
}

namespace {

LogEvent Event(std::string_view t) {
  if (Take(t, "User ")) {
    constexpr std::string_view kEntered = " entered KAVRO!";
    constexpr std::string_view kExited = " exited KAVRO.";
    LogEvent e;
    // These lines have no area letters, so they are tried first. The fixed words are matched at
    // the end, which leaves the user's name free to hold anything.
    if (t.size() >= kEntered.size() && t.substr(t.size() - kEntered.size()) == kEntered) {
      e.kind = EventKind::kEntered;
      e.name = t.substr(0, t.size() - kEntered.size());
    } else if (t.size() >= kExited.size() && t.substr(t.size() - kExited.size()) == kExited) {
      e.kind = EventKind::kExited;
      e.name = t.substr(0, t.size() - kExited.size());
    }
    return e;
  }
  // The length is tested first so that t[2] and t[3] exist; the two letters, the colon and the
  // blank are the four characters removed below.
  if (t.size() < 4 || t[2] != ':' || t[3] != ' ') return {};
  const std::string_view area = t.substr(0, 2);
  t.remove_prefix(4);
  if (area == "PA") return Personal(t);
  if (area == "MM") return Market(t);
  if (area == "GA") return Group(t);
  if (area == "LG") return Won(t, Game::kLuckyGuess);
  if (area == "LO") return Won(t, Game::kLotto);
  if (area == "SL") return Won(t, Game::kSuperLotto);
  if (area == "SM") return Won(t, Game::kSlots);
  if (area == "EM") return t == "Emergency Time Issued." ? Is(EventKind::kEmergency) : LogEvent{};
  if (area == "SY") return Sysop(t);
  if (area == "RC") return Recovery(t);
  return {};
}

}  // namespace

// "PA: Deposited 5 minute(s) to nobody." has put 5 into minutes by the time its ending fails, yet
// the caller gets an empty event.
LogEvent ParseEvent(std::string_view text) {
  const LogEvent e = Event(text);
  // A text read only part of the way is no event, and carries nothing.
  return e.kind == EventKind::kNone ? LogEvent{} : e;
}

}  // namespace kavro
