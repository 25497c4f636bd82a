// A scripted caller's steps for the end-to-end tests of the group menu and
// the lotto games: each waits for its text after the previous step's, then
// types.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_process.h"

namespace kavro_e2e {

struct Step {
  std::string wait_for;
  std::string type;
};

inline void RunSteps(DoorProcess& door, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    ASSERT_TRUE(door.Expect(step.wait_for)) << "waiting for " << step.wait_for << "\n"
                                            << door.received() << door.stderr_text();
    door.Type(step.type);
  }
}

// The greeting's question and, on the caller's first visit of the day, the
// daily lotto declined; the main menu is next.
inline std::vector<Step> Greeting(bool first_visit_today) {
  std::vector<Step> steps = {{"[y/N]", "n"}};
  if (first_visit_today) steps.push_back({"Daily Lotto? ", "n"});
  return steps;
}

inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace kavro_e2e
