// A source of chance for tests: hands out the values the test lists, in
// order, and counts the reseeds; 0 once the list is used up.
#pragma once

#include <deque>
#include <initializer_list>

#include "seams/random.h"

namespace kavro {

class ScriptedRandom : public RandomSource {
 public:
  ScriptedRandom() = default;
  ScriptedRandom(std::initializer_list<int> values) : values_(values) {}
  void Add(std::initializer_list<int> values) { values_.insert(values_.end(), values); }
  void Reseed(const LocalTime&) override { ++reseeds_; }
  int Below(int n) override {
    ++draws_;
    if (values_.empty()) return 0;
    int value = values_.front();
    values_.pop_front();
    return n > 0 ? value % n : 0;
  }
  int reseeds() const { return reseeds_; }
  int draws() const { return draws_; }
  std::size_t left() const { return values_.size(); }

 private:
  std::deque<int> values_;
  int reseeds_ = 0;
  int draws_ = 0;
};

}  // namespace kavro
