// The caller's input from raw line bytes to keys, in the order the bytes
// need: telnet taken out first (its commands may hold any byte), then the
// character-set probe's cursor report, then UTF-8 read back to code page
// 437 for a UTF-8 terminal, Delete read as Backspace, and last the keys
// (Enter in all its forms, escape sequences whole, a lone ESC after its
// delay). Telnet's answers to the client are gathered for the line. Pure:
// bytes and time are handed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/line/caller_keys.h"
#include "term/line/caller_line_options.h"
#include "term/line/charset.h"
#include "term/line/charset_probe.h"
#include "term/line/telnet.h"

namespace kavro {

// What the caller typed passes through here on its way to the keys and is
// wiped behind it: the scratch buffers of a Feed once it is done, and each
// key's byte once taken, so that a password typed is kept nowhere once the
// prompt has it.
constexpr std::size_t kFeedReserve = 4096;  // the most bytes one Feed is handed

class CallerInput {
 public:
  explicit CallerInput(TelnetUse telnet);

  // The door's opening telnet offers, to send before anything else; empty
  // unless telnet is active from the start.
  std::string Open();

  // Raw bytes received from the line at now_ms, at most kFeedReserve and
  // at most Room() of them.
  void Feed(std::string_view bytes, int64_t now_ms);
  // How many more raw bytes may be fed: the keys' queue is of fixed size,
  // and no byte fed gives more than one key.
  size_t Room() const { return keys_.Room(); }
  // Keys waiting to be taken.
  size_t held() const { return keys_.held(); }
  // Nothing more arrived by now_ms (see Due).
  void Tick(int64_t now_ms);
  // When Tick has something to do: a lone ESC's delay, the probe's answer
  // time; nothing when nothing waits on time.
  std::optional<int64_t> Due() const;

  bool Ready() const { return keys_.Ready(); }
  bool Take(CallerKey& key) { return keys_.Take(key); }

  // Telnet's answers gathered so far, emptied; the line sends them at once.
  std::string TakeReplies();

  // Starts the character-set probe: the bytes to send, untranslated.
  std::string StartProbe(int64_t now_ms);
  // The probe's choice once made (also after the half second of silence).
  std::optional<Charset> ProbeResult() const;
  // What the terminal's cursor report said, whenever it came.
  std::optional<Charset> ProbeReport() const { return probe_.report(); }
  // The client's environment entry that names UTF-8 (NAME=value); empty
  // when none has, or the line carries no telnet.
  std::string Utf8Environ() const;
  // The terminal's character set for what the caller types.
  void SetCharset(Charset charset);
  Charset charset() const { return charset_; }

  // Telnet as it stands; null when the line carries none.
  const TelnetCodec* telnet() const { return telnet_use_ == TelnetUse::kNone ? nullptr : &telnet_; }

 private:
  void AfterTelnet(std::string_view data, int64_t now_ms);
  void AfterProbe(std::string_view data, int64_t now_ms);
  void Key(uint8_t byte, int64_t now_ms);

  TelnetUse telnet_use_;
  TelnetCodec telnet_;
  CharsetProbe probe_;
  Utf8Input utf8_;
  CallerKeys keys_;
  Charset charset_ = Charset::kCp437;
  std::string replies_;
  // Reserved for a whole ring's bytes at once, so that a Feed does not
  // move them to a new buffer and leave the old one unwiped.
  std::string data_;   // telnet's output for one Feed
  std::string plain_;  // the probe's output for one Feed
};

}  // namespace kavro
