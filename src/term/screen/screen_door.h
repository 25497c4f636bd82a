// What the bank's and the games' menus reach of the caller's terminal,
// as a seam: the screens are written against ScreenDoor so their tests can
// read every call, and TerminalScreenDoor sends each call, unchanged, to
// the output and input layers that own it. A feature's own door adds its
// records to these.
#pragma once

#include <string>
#include <string_view>

#include "term/screen/info_screens.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "term/terminal.h"

namespace kavro {

class ScreenDoor {
 public:
  virtual ~ScreenDoor() = default;
  // The output layer.
  virtual void SetColor(int colour) = 0;
  virtual void SendText(std::string_view text) = 0;
  virtual void PrintLine(std::string_view text) = 0;
  virtual void NewLine() = 0;
  virtual void ClearScreen() = 0;
  virtual void ShowRipScreen(std::string_view name) = 0;  // for RIP callers only
  // The input layer.
  virtual void PressEnter() = 0;
  virtual std::string EditField(int length, bool masked) = 0;  // upper-cased
  // The visit's state and the minutes used and left.
  virtual bool ExitNow() = 0;
  virtual bool RipMode() = 0;
  virtual void ShowTimeOn() = 0;
};

// Door is ScreenDoor or an interface built on it.
template <class Door>
class TerminalScreenDoor : public Door {
 public:
  explicit TerminalScreenDoor(Terminal& term) : term_(term) {}

  void SetColor(int colour) override { kavro::SetColor(term_, colour); }
  void SendText(std::string_view text) override { kavro::SendText(term_, text); }
  void PrintLine(std::string_view text) override { kavro::PrintLine(term_, text); }
  void NewLine() override { kavro::NewLine(term_); }
  void ClearScreen() override { kavro::ClearScreen(term_); }
  void ShowRipScreen(std::string_view name) override { kavro::ShowRipScreen(term_, name); }
  void PressEnter() override { kavro::PressEnter(term_); }
  std::string EditField(int length, bool masked) override {
    return kavro::EditField(term_, length, masked);
  }
  bool ExitNow() override { return term_.ExitNow; }
  bool RipMode() override { return term_.out.RipMode; }
  void ShowTimeOn() override { kavro::ShowTimeOn(term_); }

 protected:
  Terminal& term_;
};

}  // namespace kavro
