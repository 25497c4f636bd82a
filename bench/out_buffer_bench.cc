// What gathering the caller's output saves: a menu screen of 60 fragments
// written one write() each against the same bytes through the gather
// buffer, and a 1 MB display file written a line at a time against
// buffer-sized blocks with the UTF-8 and telnet stages on, all to a loopback
// TCP connection drained by a reader thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "term/line/out_buffer.h"
#include "term/line/telnet.h"

namespace kavro {
namespace {

// A connected loopback pair whose far end is read and thrown away.
class DrainedSocket {
 public:
  // The address is zeroed, so the port passed to bind is 0 and the kernel picks a free one. The
  // constructor can play both ends on one thread because the listening backlog completes the
  // connection before accept is called.
  DrainedSocket() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    // Overwrites `address` with the port actually chosen, which the connect below needs.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    write_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    connect(write_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    read_fd_ = accept(listener, nullptr, nullptr);
    close(listener);
    // Started last, because the thread reads `read_fd_` as soon as it runs. Without a reader the
    // socket buffers would fill and Write would block for good.
    reader_ = std::thread([this] {
      char buf[65536];
      while (read(read_fd_, buf, sizeof buf) > 0) {
      }
    });
  }
  // The order matters: shutting down the sending side makes the thread's read return 0, which ends
  // its loop and lets join return. Joining first would hang, and `read_fd_` may be closed only
  // once the thread no longer uses it.
  ~DrainedSocket() {
    shutdown(write_fd_, SHUT_WR);
    reader_.join();
    close(write_fd_);
    close(read_fd_);
  }
  // A write may take only part of the bytes, so the rest is offered again until none is left.
  // Empty input is a success without a system call; an error returns false with part possibly
  // sent.
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(write_fd_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int write_fd_ = -1;
  int read_fd_ = -1;
  std::thread reader_;
};

// One clear-screen and three fragments for each of the 20 choices, (A) to (T): 1 + 20 * 3 = 61
// strings.
std::vector<std::string> MenuFragments() {
  std::vector<std::string> fragments = {"\x1b[2J"};
  for (int i = 0; i < 20; ++i) {
    fragments.push_back("\x1b[1;33m");
    fragments.push_back(" (" + std::string(1, static_cast<char>('A' + i)) + ") ");
    fragments.push_back("\x1b[0;36mA menu choice of the bank\n\r");
  }
  return fragments;
}

// Whole lines are added until the size reaches 1,000,000, so the result may exceed that by less
// than one line. Each line holds bytes above 0x7F and a 0xFF, telnet's IAC, to give the UTF-8 and
// telnet stages something to handle.
std::string DisplayFile() {
  std::string file;
  while (file.size() < 1'000'000) file += "\x1b[1;34m\xC9\xCD\xCD\xCD\xBB A line of news \xFF\xB0\xB1\xB2\r\n";
  return file;
}

void BM_MenuOneWritePerFragment(benchmark::State& state) {
  DrainedSocket socket;
  const std::vector<std::string> fragments = MenuFragments();
  for (auto _ : state) {
    for (const std::string& f : fragments) socket.Write(f);
  }
  state.counters["writes"] = static_cast<double>(fragments.size());
}
BENCHMARK(BM_MenuOneWritePerFragment);

void BM_MenuGathered(benchmark::State& state) {
  DrainedSocket socket;
  const std::vector<std::string> fragments = MenuFragments();
  // The lambda refers to `socket`, which is declared earlier and so outlives the buffer.
  OutBuffer out([&socket](std::string_view b) { return socket.Write(b); });
  for (auto _ : state) {
    for (const std::string& f : fragments) out.Append(f);
    // Flushing inside the loop charges each screen's sending to its own iteration and leaves
    // nothing over for the next.
    out.Flush();
  }
  // A total over the whole run, divided by the iterations to stand beside the per-screen count of
  // the ungathered benchmark.
  state.counters["writes"] = static_cast<double>(out.writes()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuGathered);

void BM_DisplayFileRaw(benchmark::State& state) {
  DrainedSocket socket;
  const std::string file = DisplayFile();
  for (auto _ : state) socket.Write(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DisplayFileRaw)->Unit(benchmark::kMillisecond);

void BM_DisplayFileOneWritePerLine(benchmark::State& state) {
  DrainedSocket socket;
  const std::string file = DisplayFile();
  for (auto _ : state) {
    size_t at = 0;
    while (at < file.size()) {
      const size_t end = file.find('\n', at);
      // One past the newline, so it goes out with its line; a last line without one would end at
      // the end of the file.
      const size_t next = end == std::string::npos ? file.size() : end + 1;
      socket.Write(std::string_view(file).substr(at, next - at));
      at = next;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DisplayFileOneWritePerLine)->Unit(benchmark::kMillisecond);

// The display file a line at a time into the gather buffer; range(0) 1
// adds the UTF-8 and telnet stages.
void BM_DisplayFileGathered(benchmark::State& state) {
  DrainedSocket socket;
  const std::string file = DisplayFile();
  TelnetCodec codec(true);
  Utf8Stage utf8;
  TelnetStage telnet(codec);
  OutBuffer out([&socket](std::string_view b) { return socket.Write(b); });
  if (state.range(0) == 1) {
    out.AddStage(&utf8);
    out.AddStage(&telnet);
  }
  for (auto _ : state) {
    size_t at = 0;
    while (at < file.size()) {
      const size_t end = file.find('\n', at);
      const size_t next = end == std::string::npos ? file.size() : end + 1;
      out.Append(std::string_view(file).substr(at, next - at));
      at = next;
    }
    out.Flush();
  }
  // Counts the file's bytes, not what the stages make of them, so the rates for both arguments
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DisplayFileGathered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavro
