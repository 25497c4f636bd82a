// The prompt styles over the one wait.
#include "term/screen/prompts.h"

#include <array>
#include <cstdint>
#include <optional>

#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

}  // namespace

void PressEnter(Terminal& term) {
  SetColor(term, 15);
  SendText(term, "< ENTER >");
  WaitForInput(term);
  // Whatever key goes on, the line end typed after it is its own.
  bool from_line = false;
  const std::optional<uint8_t> key = TakeKey(term, false, &from_line);
  if (from_line && key != kEnter) term.line_keys.after_answer = true;
  SendText(term, RepeatText("\b \b", 9));
}

bool AskYesNo(Terminal& term, bool default_yes) {
  SetColor(term, 15);
  SendText(term, default_yes ? "[Y/n]" : "[y/N]");
  std::optional<uint8_t> key;
  do {
    WaitForInput(term);
    key = TakeKey(term);
  } while (!term.ExitNow && !(key && (*key == kEnter || *key == 'Y' || *key == 'N')));
  SendText(term, RepeatText("\b \b", 5));
  bool no = term.ExitNow || *key == 'N' || (*key == kEnter && !default_yes);
  PrintLine(term, no ? "No! " : "Yes!");
  return !no;
}

std::string EditField(Terminal& term, int max_length, bool masked) {
  std::string text;
  if (term.ExitNow) return text;
  const std::size_t n = static_cast<std::size_t>(max_length);
  // Never moved to a bigger buffer, so that a caller who wipes a masked
  // entry (a password) wipes every copy of it.
  text.reserve(n);
  SetColor(term, 15);
  SendText(term, ">" + std::string(n + 1, ' ') + std::string(n + 1, '\b'));
  SetColor(term, 14);
  while (!term.ExitNow) {
    WaitForInput(term);
    std::optional<uint8_t> key = TakeKey(term, false);
    if (term.ExitNow) break;
    if (!key) continue;
    if (*key == kEnter) {
      NewLine(term);
      break;
    }
    if (*key == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(term, "\b \b");
      }
    } else if (*key >= 32 && *key <= 95 && text.size() < n) {
      text += static_cast<char>(*key);
      SendText(term, masked ? std::string("X") : std::string(1, static_cast<char>(*key)));
    }
  }
  if (term.ExitNow) NewLine(term);
  return text;
}

std::string EditText(Terminal& term, int length, bool letters) {
  static constexpr std::array<char, 4> kSpinner = {'-', '+', '*', '+'};
  const bool effects = term.SpecialEffects;
  const std::size_t n = static_cast<std::size_t>(length);
  std::size_t spin = 0;
  std::optional<int32_t> last_spin_used;
  std::string text;
  if (term.ExitNow) return text;

  auto spinner = [&] { return std::string(1, kSpinner[spin]); };
  SetColor(term, 15);
  SendText(term, ">>" + std::string(n, ' ') + std::string(n, '\b'));
  if (!effects) SendText(term, "\b");

  // The spinner turns once a second while the editor waits; no emergency
  // withdrawal is offered inside the editor.
  WaitRules rules;
  rules.offer_low_time = false;
  if (effects) {
    rules.on_look = [&](const TimeFigures& figures) {
      if (last_spin_used == figures.used) return;
      SetColor(term, 4);
      SendText(term, "\b" + spinner());
      spin = (spin + 1) % kSpinner.size();
      last_spin_used = figures.used;
    };
  }
  while (!term.ExitNow) {
    WaitUntilInput(term, rules);
    bool from_line = false;
    std::optional<uint8_t> key = TakeKey(term, false, &from_line);
    if (term.ExitNow) break;
    if (!key) continue;
    const uint8_t k = *key;
    const bool is_letter = k >= 'A' && k <= 'Z';
    const bool is_digit = k >= '0' && k <= '9';
    if (is_letter || is_digit) {
      if (effects) SendText(term, "\b");
      if (text.size() < n && is_letter == letters) {
        text += static_cast<char>(k);
        SetColor(term, 14);
        SendText(term, std::string(1, static_cast<char>(k)));
      }
    } else if (k == kEnter) {
      if (effects) SendText(term, "\b");
    } else if (k == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(term, effects ? "\b  \b\b\b" : "\b \b");
      } else if (effects) {
        SendText(term, "\b");
      }
    } else {
      continue;  // not a key this editor takes
    }
    if (effects) SetColor(term, 4);
    if (text.size() == n) {
      // A pick ends on its last key, without Enter: that key is an answer.
      if (from_line) term.line_keys.after_answer = true;
      NewLine(term);
      break;
    }
    if (effects) SendText(term, spinner());
  }
  if (term.ExitNow) NewLine(term);
  return text;
}

}  // namespace kavro
