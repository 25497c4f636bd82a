// The door served on a TCP port, as a telnet BBS's listener serves it: a
// child process waits on 127.0.0.1 for one connection and runs the real
// kavro binary with the accepted socket as descriptor 3, so that real
// clients (the telnet client, nc) can call it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kavro_e2e {

class DoorListener {
 public:
  // `args` follow the program name; the door runs in `cwd` with its
  // standard error in `stderr_path`.
  DoorListener(const std::string& cwd, const std::vector<std::string>& args,
               const std::string& stderr_path);
  ~DoorListener();
  DoorListener(const DoorListener&) = delete;
  DoorListener& operator=(const DoorListener&) = delete;

  int port() const { return port_; }
  // The door's exit code once a caller has come and gone (-1 on timeout,
  // then the door is killed; 128+n for signal n).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  int pid_ = -1;
  int port_ = 0;
  bool done_ = false;
};

}  // namespace kavro_e2e
