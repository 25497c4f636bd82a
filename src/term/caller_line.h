// The caller's line as today's callers need it, around any raw line: what
// the door sends is gathered and leaves in one write when the door looks
// for the caller's input (it is about to wait), when the buffer fills, on
// Flush and at Close, passing on the way through the clear-screen homing,
// the UTF-8 translation for a UTF-8 terminal and telnet's escaping; what
// arrives goes through the caller-input pipeline (telnet, the character-set
// probe's report, UTF-8, Delete, Enter and escape sequences) and comes out
// one key at a time. Telnet's answers go straight to the raw line.
//
// Keys as Receive gives them: 13 for every Enter, 8 for Backspace or
// Delete, 27 for a lone ESC, kSequenceKey for a cursor or function key's
// whole escape sequence (no prompt takes it; a pause that continues on any
// key continues), any other byte as typed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "seams/line.h"
#include "term/caller_input.h"
#include "term/clear_home_stage.h"
#include "term/out_buffer.h"

namespace kavro {

class CallerLine : public Line {
 public:
  // A steady millisecond count (any origin).
  using NowMs = std::function<int64_t()>;
  // Waits at most the given milliseconds for input on the line.
  using Block = std::function<void(int)>;

  static constexpr uint8_t kSequenceKey = 0;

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

  // Asks the terminal which character set it uses and switches to it; the
  // wait for the answer is at most half a second, spent in `block`.
  Charset ProbeCharset(const Block& block);
  void UseCharset(Charset charset);
  Charset charset() const { return input_.charset(); }

  const CallerInput& input() const { return input_; }

 private:
  void Pump();
  void SetStages();

  std::unique_ptr<Line> raw_;
  NowMs now_ms_;
  CallerInput input_;
  OutBuffer out_;
  ClearHomeStage clear_home_;
  Utf8Stage utf8_;
  std::optional<TelnetStage> telnet_stage_;
  // The bytes of one Pump, wiped once fed on (see CallerInput).
  std::string received_;
  bool closed_ = false;
  std::shared_ptr<CallerLine*> self_ = std::make_shared<CallerLine*>(this);
};

// A wait's timeout capped for the caller's line when the line is one (a
// raw or fake line has nothing that waits on time).
int CapWaitForLine(Line* line, int timeout_ms);

}  // namespace kavro
