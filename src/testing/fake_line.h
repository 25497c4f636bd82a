// A caller's line for tests: scripted received bytes, every sent byte kept,
// and a carrier the test switches off to play a hang-up.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "seams/line.h"

namespace kavro {

class FakeLine : public Line {
 public:
  bool Send(std::string_view bytes) override {
    if (!carrier_) return false;
    sent_.append(bytes);
    ++writes_;
    return true;
  }
  bool Receive(uint8_t& byte) override {
    if (incoming_.empty()) return false;
    byte = incoming_.front();
    incoming_.pop_front();
    return true;
  }
  bool HasInput() override { return !incoming_.empty(); }
  bool Carrier() override { return carrier_; }
  int WaitFd() const override { return -1; }
  void Close() override { closed_ = true; }

  // Bytes the caller types, in order.
  void Type(std::string_view bytes) {
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
  }
  void HangUp() { carrier_ = false; }
  const std::string& sent() const { return sent_; }
  // Typed bytes not received yet.
  size_t unread() const { return incoming_.size(); }
  std::string TakeSent() { return std::exchange(sent_, std::string()); }
  int writes() const { return writes_; }
  bool closed() const { return closed_; }

 private:
  std::deque<uint8_t> incoming_;
  std::string sent_;
  bool carrier_ = true;
  bool closed_ = false;
  int writes_ = 0;
};

}  // namespace kavro
