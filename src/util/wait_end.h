// What ends a wait for another node's lock besides its own bound and a
// stop signal: while the caller is on line, the visit says here whether it
// must end (the caller has gone, or has no time left), and every such wait
// asks at least once a second. Outside that part of the visit (its end,
// where the waits serve the save and the log) nothing is asked.
#pragma once

#include <functional>

namespace kavro {

// Installs the question for the guard's life; guards nest, the newest asked.
class VisitEndingProbe {
 public:
  explicit VisitEndingProbe(std::function<bool()> ending);
  ~VisitEndingProbe();
  VisitEndingProbe(const VisitEndingProbe&) = delete;
  VisitEndingProbe& operator=(const VisitEndingProbe&) = delete;

  bool Ask() const { return ending_ && ending_(); }

 private:
  std::function<bool()> ending_;
  VisitEndingProbe* outer_;
};

// True when the probe in force says the visit must end; false with none.
bool VisitMustEnd();

}  // namespace kavro
