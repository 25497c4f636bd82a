// The caller's line as today's callers need it, around any raw line: what
// the door sends is gathered and leaves in one write when the door looks
// for the caller's input (it is about to wait), when the buffer fills, on
// Flush and at Close, passing on the way through the clear-screen homing,
// the UTF-8 translation for a UTF-8 terminal and telnet's escaping; what
// arrives is read only as far as the keys' queue has room, goes straight
// through the caller-input pipeline (telnet, the character-set probe's
// report, UTF-8, Delete, Enter and escape sequences) and comes out one key
// at a time. Telnet's answers go straight to the raw line.
//
// Keys as Receive gives them: 13 for every Enter, 8 for Backspace or
// Delete, 27 for a lone ESC, kSequenceKey for a cursor or function key's
// whole escape sequence (no prompt takes it; a pause that continues on any
// key continues), any other byte as typed.
//
// The character set: while the probe's answer is awaited, the door's bytes
// below 80h leave at once and the first byte of 80h or above waits for the
// answer or the answer time. A report that comes later (a client in line
// mode sends it with the caller's next line), or a telnet environment that
// names UTF-8, changes the character set from the next screen on: the
// evidence is read when the door looks for input, between two screens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seams/line.h"
#include "term/line/caller_input.h"
#include "term/line/clear_home_stage.h"
#include "term/line/out_buffer.h"

namespace kavro {

class CallerLine : public Line {
 public:
  // A steady millisecond count (any origin).
  using NowMs = std::function<int64_t()>;
  // Waits at most the given milliseconds for input on the line.
  using Block = std::function<void(int)>;
  // Takes one line for the activity log: the line's telnet and character
  // set, and why.
  using Notes = std::function<void(const std::string&)>;

  static constexpr uint8_t kSequenceKey = 0;
  // Raw bytes read at a time; the raw line is read only while fewer keys
  // than kReadBelow wait, so that a caller who sends more than the door
  // takes is read in blocks, not a byte per key.
  static constexpr size_t kReadChunk = kFeedReserve;
  static constexpr size_t kReadBelow = CallerKeys::kCapacity - kReadChunk;

  // Sends telnet's opening offers at once when telnet is active.
  CallerLine(std::unique_ptr<Line> raw, TelnetUse telnet, NowMs now_ms,
             size_t capacity = OutBuffer::kDefaultCapacity);
  ~CallerLine() override;

  bool Send(std::string_view bytes) override;
  bool Receive(uint8_t& byte) override;
  // The door looks for input before it waits: everything gathered leaves
  // first.
  bool HasInput() override;
  bool Carrier() override { return raw_->Carrier(); }
  bool TransmitReady() override { return raw_->TransmitReady(); }
  bool ClearToSend() override { return raw_->ClearToSend(); }
  int WaitFd() const override { return raw_->WaitFd(); }
  void SetOutputWait(OutputWait wait) override { raw_->SetOutputWait(std::move(wait)); }
  void Close() override;

  // Writes what is gathered (before a sleep, before handing the terminal to
  // anything else). False once the line is gone.
  bool Flush() override;
  // Flushes this line if it still exists: for the program-end list, so that
  // what the caller was sent before a run-time error or a forced end still
  // leaves.
  std::function<void()> FlushIfAlive();
  // When a held ESC becomes a key or the probe decides: the door's wait
  // should not block past it. Nothing when nothing waits on time.
  std::optional<int64_t> Due() const { return input_.Due(); }
  // The longest a wait may block so that it does not pass Due(), at most
  // timeout_ms.
  int WaitLimitMs(int timeout_ms) const;

  // Asks the terminal which character set it uses. Returns at once: the
  // first byte of 80h or above sent before the answer waits for it, at
  // most half a second after this, in `block`.
  void StartCharsetProbe(Block block);
  void UseCharset(Charset charset);
  Charset charset() const { return input_.charset(); }
  // The probe's answer is still awaited.
  bool CharsetPending() const { return probe_ == Probe::kWaiting; }

  // For the key Receive gave last: milliseconds from the arrival of the key
  // before it (0 when both came in one read); nothing for the first key,
  // and nothing ever once measuring is off (a serial line).
  std::optional<int64_t> GapBeforeLastKeyMs() const { return gap_ms_; }
  void MeasureKeyGaps(bool on) { measure_gaps_ = on; }

  // Where the line's notes go; notes made before are handed over at once.
  void SetNotes(Notes notes);
  // How telnet is treated on the line and why (a phrase); it opens the
  // line's first note, the one that says the character set.
  void SetTelnetWhy(std::string why) { telnet_why_ = std::move(why); }
  // The first note: the telnet phrase and the character set's (a phrase).
  void NoteLine(const std::string& charset_why);

  const CallerInput& input() const { return input_; }

 private:
  enum class Probe : uint8_t { kNone, kWaiting, kDecided };

  void Pump();
  void SendReplies();
  void SetStages();
  // Acts on what the probe and telnet have learned since the last look.
  void Review();
  void Decide(const std::string& charset_why, Charset charset);
  void Note(const std::string& text);
  // Flushes, then waits (pumping the input) until the probe is decided.
  void AwaitCharset();

  std::unique_ptr<Line> raw_;
  NowMs now_ms_;
  CallerInput input_;
  OutBuffer out_;
  ClearHomeStage clear_home_;
  Utf8Stage utf8_;
  std::optional<TelnetStage> telnet_stage_;
  // The bytes of one read, wiped once fed on (see CallerInput).
  uint8_t chunk_[kReadChunk] = {};
  bool closed_ = false;

  Probe probe_ = Probe::kNone;
  Block block_;
  bool report_used_ = false;   // the terminal's report has been acted on
  bool environ_used_ = false;  // so has the environment's UTF-8
  bool telnet_was_active_ = false;

  bool measure_gaps_ = true;
  std::optional<int64_t> last_arrival_ms_;
  std::optional<int64_t> gap_ms_;

  Notes notes_;
  std::vector<std::string> pending_notes_;
  std::string telnet_why_;
  std::shared_ptr<CallerLine*> self_ = std::make_shared<CallerLine*>(this);
};

// A wait's timeout capped for the caller's line when the line is one (a
// raw or fake line has nothing that waits on time).
int CapWaitForLine(Line* line, int timeout_ms);
// GapBeforeLastKeyMs of the caller's line; nothing for any other line.
std::optional<int64_t> GapBeforeLastKey(const Line* line);

}  // namespace kavro
