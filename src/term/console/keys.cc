// The key tables: ncurses key codes, raw terminal sequences that a terminal
// description lacks, and Alt-letters, each to the key the DOS keyboard gave.
#include "term/console/keys.h"

#include <curses.h>

#include <string_view>

namespace kavro {
namespace {

// A DOS key: below 256 an ordinary byte, otherwise 0 and a scan code.
constexpr int Ext(int scan_code) { return 0x100 | scan_code; }

void Emit(int dos_key, std::string& out) {
  if (dos_key & 0x100) out += '\0';
  out += static_cast<char>(dos_key & 0xFF);
}

struct CodeKey {
  int code;
  int dos_key;
};

const CodeKey kCodeKeys[] = {
    {KEY_F(1), Ext(0x3B)},  {KEY_F(2), Ext(0x3C)},  {KEY_F(3), Ext(0x3D)},  {KEY_F(4), Ext(0x3E)},
    {KEY_F(5), Ext(0x3F)},  {KEY_F(6), Ext(0x40)},  {KEY_F(7), Ext(0x41)},  {KEY_F(8), Ext(0x42)},
    {KEY_F(9), Ext(0x43)},  {KEY_F(10), Ext(0x44)}, {KEY_F(11), Ext(0x85)}, {KEY_F(12), Ext(0x86)},
    {KEY_HOME, Ext(0x47)},  {KEY_UP, Ext(0x48)},    {KEY_PPAGE, Ext(0x49)}, {KEY_LEFT, Ext(0x4B)},
    {KEY_RIGHT, Ext(0x4D)}, {KEY_END, Ext(0x4F)},   {KEY_DOWN, Ext(0x50)},  {KEY_NPAGE, Ext(0x51)},
    {KEY_IC, Ext(0x52)},    {KEY_DC, Ext(0x53)},    {KEY_BTAB, Ext(0x0F)},  {KEY_A1, Ext(0x47)},
    {KEY_A3, Ext(0x49)},    {KEY_C1, Ext(0x4F)},    {KEY_C3, Ext(0x51)},    {KEY_BACKSPACE, 8},
    {KEY_ENTER, 13},
};

// What common terminals send, for the keys their terminal description
// leaves out (ncurses then passes the sequence on byte by byte).
struct SequenceKey {
  std::string_view sequence;  // after the ESC
  int dos_key;
};

const SequenceKey kSequenceKeys[] = {
    {"[A", Ext(0x48)},
    {"[B", Ext(0x50)},
    {"[C", Ext(0x4D)},
    {"[D", Ext(0x4B)},
    {"[H", Ext(0x47)},
    {"[F", Ext(0x4F)},
    {"OA", Ext(0x48)},
    {"OB", Ext(0x50)},
    {"OC", Ext(0x4D)},
    {"OD", Ext(0x4B)},
    {"OH", Ext(0x47)},
    {"OF", Ext(0x4F)},
    {"[1~", Ext(0x47)},
    {"[2~", Ext(0x52)},
    {"[3~", Ext(0x53)},
    {"[4~", Ext(0x4F)},
    {"[5~", Ext(0x49)},
    {"[6~", Ext(0x51)},
    {"[7~", Ext(0x47)},
    {"[8~", Ext(0x4F)},
    {"OP", Ext(0x3B)},
    {"OQ", Ext(0x3C)},
    {"OR", Ext(0x3D)},
    {"OS", Ext(0x3E)},
    {"[11~", Ext(0x3B)},
    {"[12~", Ext(0x3C)},
    {"[13~", Ext(0x3D)},
    {"[14~", Ext(0x3E)},
    {"[15~", Ext(0x3F)},
    {"[17~", Ext(0x40)},
    {"[18~", Ext(0x41)},
    {"[19~", Ext(0x42)},
    {"[20~", Ext(0x43)},
    {"[21~", Ext(0x44)},
    {"[23~", Ext(0x85)},
    {"[24~", Ext(0x86)},
    {"[[A", Ext(0x3B)},
    {"[[B", Ext(0x3C)},
    {"[[C", Ext(0x3D)},
    {"[[D", Ext(0x3E)},
    {"[[E", Ext(0x3F)},
    {"[Z", Ext(0x0F)},
    // The numeric keypad in application mode.
    {"OM", 13},
    {"Oj", '*'},
    {"Ok", '+'},
    {"Om", '-'},
    {"On", '.'},
    {"Oo", '/'},
    {"Op", '0'},
    {"Oq", '1'},
    {"Or", '2'},
    {"Os", '3'},
    {"Ot", '4'},
    {"Ou", '5'},
    {"Ov", '6'},
    {"Ow", '7'},
    {"Ox", '8'},
    {"Oy", '9'},
};

// The PC scan codes of the keys that can be held with Alt.
int AltKey(int code) {
  static constexpr uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
  };
  if (code >= 'a' && code <= 'z') return Ext(kLetters[code - 'a']);
  if (code >= 'A' && code <= 'Z') return Ext(kLetters[code - 'A']);
  if (code >= '1' && code <= '9') return Ext(0x78 + code - '1');
  if (code == '0') return Ext(0x81);
  if (code == '-') return Ext(0x82);
  if (code == '=') return Ext(0x83);
  if (code == '[') return Ext(0x1A);
  if (code == ']') return Ext(0x1B);
  return -1;
}

// Emits the key of a raw sequence; false when the table does not know it.
bool EmitSequence(std::string_view sequence, std::string& out) {
  for (const SequenceKey& key : kSequenceKeys) {
    if (key.sequence == sequence) {
      Emit(key.dos_key, out);
      return true;
    }
  }
  return false;
}

constexpr int kEsc = 27;

}  // namespace

void KeyDecoder::FeedIdle(int code, std::string& out) {
  if (code == kEsc) {
    state_ = State::kEscape;
  } else if (code == 127) {
    out += '\b';  // the Backspace key of today's terminals
  } else if (code == 0) {
    Emit(Ext(0x03), out);  // Ctrl-@, which the PC keyboard gave as an extended key
  } else if (code > 0 && code < 256) {
    out += static_cast<char>(code);
  } else {
    for (const CodeKey& key : kCodeKeys) {
      if (key.code == code) {
        Emit(key.dos_key, out);
        return;
      }
    }
    // Other codes (KEY_RESIZE, keys the PC had no code for) give nothing.
  }
}

void KeyDecoder::Feed(int code, std::string& out) {
  switch (state_) {
    case State::kIdle:
      FeedIdle(code, out);
      return;
    case State::kEscape:
      if (code == '[') {
        state_ = State::kCsi;
        sequence_ = "[";
      } else if (code == 'O') {
        state_ = State::kSs3;
        sequence_ = "O";
      } else if (int alt = AltKey(code); alt >= 0) {
        state_ = State::kIdle;
        Emit(alt, out);
      } else {
        state_ = State::kIdle;
        out += static_cast<char>(kEsc);
        FeedIdle(code, out);
      }
      return;
    case State::kCsi:
      if (code == '[' && sequence_ == "[") {
        sequence_ += '[';  // the Linux console's F1-F5
      } else if (code >= 0x20 && code <= 0x3F) {
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(code);
      } else if (code >= 0x40 && code <= 0x7E) {
        sequence_ += static_cast<char>(code);
        state_ = State::kIdle;
        // An unknown sequence (a modified key, say) is dropped whole rather
        // than typed into a prompt as stray characters.
        EmitSequence(sequence_, out);
      } else {
        state_ = State::kIdle;  // broken off: dropped
        FeedIdle(code, out);
      }
      return;
    case State::kSs3:
      state_ = State::kIdle;
      if (code >= 0x40 && code <= 0x7E && EmitSequence(sequence_ + static_cast<char>(code), out)) {
        return;
      }
      Emit(AltKey('O'), out);  // it was Alt-O, and then another key
      FeedIdle(code, out);
      return;
  }
}

void KeyDecoder::Flush(std::string& out) {
  switch (state_) {
    case State::kIdle:
      break;
    case State::kEscape:
      out += static_cast<char>(kEsc);
      break;
    case State::kCsi:
      if (sequence_ == "[") Emit(AltKey('['), out);
      break;
    case State::kSs3:
      Emit(AltKey('O'), out);
      break;
  }
  state_ = State::kIdle;
}

}  // namespace kavro
