// Runs a test inside a directory of its own, for the files the door keeps
// in its current directory (KAVRO.LCK), and returns to where it was after.
#pragma once

#include <unistd.h>

#include <string>

namespace kavro {

class InDirectory {
 public:
  explicit InDirectory(const std::string& path) {
    char* here = getcwd(nullptr, 0);
    previous_ = here ? here : "/";
    free(here);
    ok_ = chdir(path.c_str()) == 0;
  }
  ~InDirectory() {
    if (chdir(previous_.c_str()) != 0) previous_.clear();
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace kavro
