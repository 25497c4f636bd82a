// The socket caller: a loopback TCP connection, the door started on its
// accepted side, and a small telnet client with a terminal's cursor on the
// connecting side.
#include "socket_caller.h"

#include "door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef KAVRO_BINARY
#error "KAVRO_BINARY must name the door binary"
#endif

namespace kavro_e2e {
namespace {

using namespace telnet_bytes;
using Clock = std::chrono::steady_clock;

// The message takes its reason from errno, so this has to run straight after the call it judges,
// before another call can overwrite errno.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

std::string Bytes(std::initializer_list<uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) out += static_cast<char>(b);
  return out;
}

// The two ends of one loopback TCP connection: first the connecting
// (caller's) side, then the accepted (door's) side.
std::pair<int, int> LoopbackPair() {
  // The address leaves the port at zero, so bind picks a free one and getsockname writes it back
  // into the same struct that connect then uses. One thread can play both ends because the kernel
  // completes the connection into the listen queue before accept4 is called.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(listener >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  Check(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
        "listen");
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(caller >= 0 &&
            connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0,
        "connect");
  const int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  Check(door >= 0, "accept");
  close(listener);
  // The caller's keys leave as typed, as a terminal client's do.
  const int on = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return {caller, door};
}

}  // namespace

// All argument and environment strings are built before the fork, the child only rearranges
// descriptors and executes the program, and the parent keeps the connecting socket and the read
// end of the error pipe.
SocketCaller::SocketCaller(const SocketDoorOptions& options) : setup_(options.client) {
  const auto [caller, door] = LoopbackPair();
  fd_ = caller;
  int err_pipe[2];
  Check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");

  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "TERM=xterm"};
  for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) env_strings.push_back(std::string(name) + "=" + value);
  // The pointers are taken only once env_strings has its final size: a later push_back could move
  // the strings and leave execve with dangling pointers. The same order holds for argv below.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {options.program.empty() ? KAVRO_BINARY : options.program};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    // No controlling terminal: the door runs headless, as under a BBS
    // started from a service. Standard input and output lead nowhere.
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err_pipe[1], 2);
    // A dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. A copy on a different number starts without the flag, while the original
    // closes itself at the exec.
    if (door == options.door_fd) {
      fcntl(door, F_SETFD, 0);
    } else {
      dup2(door, options.door_fd);
    }
    // These failures reach the test as exit codes from Wait: 126 for a bad working directory, 127
    // for a program that could not be executed. _exit keeps the child from running the test
    // process's exit handlers or flushing its buffers a second time.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the door's ends. While it held them, neither the error pipe
  // nor the socket would report an end after the door exits, and Pump would never mark them
  // finished.
  close(err_pipe[1]);
  close(door);
  stderr_fd_ = err_pipe[0];
}

SocketCaller::~SocketCaller() {
  // A stored exit code means Wait has already reaped the child, and its number may by then belong
  // to another process, so it is not signalled again.
  if (!exit_code_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {fd_, stderr_fd_})
    if (fd >= 0) close(fd);
}

void SocketCaller::Write(std::string_view bytes) {
  PaceEnter(bytes, last_sent_);
  sent_.append(bytes);
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test process. A short send leaves the rest for the next round.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void SocketCaller::SendRaw(std::string_view bytes) { Write(bytes); }

void SocketCaller::Type(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    // A raw client has no telnet escape, so its 0xFF goes out single; a telnet client's "a\xFF"
    // becomes the three bytes a, 0xFF, 0xFF.
    if (static_cast<uint8_t>(c) == kIac && setup_.answers) out += c;
  }
  Write(out);
}

void SocketCaller::Enter(EnterStyle style) {
  switch (style) {
    case EnterStyle::kCr: Write("\r"); break;
    // The explicit length keeps the NUL, which a view made from the bare literal would cut off.
    case EnterStyle::kCrNul: Write(std::string_view("\r\0", 2)); break;
    case EnterStyle::kCrLf: Write("\r\n"); break;
    case EnterStyle::kLf: Write("\n"); break;
  }
}

void SocketCaller::SendCommand(uint8_t verb, uint8_t option) { Write(Bytes({kIac, verb, option})); }

void SocketCaller::SendSubnegotiation(uint8_t option, std::string_view body) {
  std::string out = Bytes({kIac, kSb, option});
  for (char c : body) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
  out += Bytes({kIac, kSe});
  Write(out);
}

void SocketCaller::SendWindowSize(int columns, int rows) {
  // Each size is two bytes, high byte first: 80 columns give 0x00 0x50. A width of 255 gives 0x00
  // 0xFF, and SendSubnegotiation doubles that 0xFF so it is not read as a command.
  SendSubnegotiation(kWindowSize, Bytes({static_cast<uint8_t>(columns >> 8),
                                         static_cast<uint8_t>(columns & 0xFF),
                                         static_cast<uint8_t>(rows >> 8),
                                         static_cast<uint8_t>(rows & 0xFF)}));
}

void SocketCaller::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  ended_ = true;
}

// A well-behaved client answers only a request that changes an option, so
// it can never be drawn into a loop.
void SocketCaller::Command(std::string bytes) {
  commands_.push_back(bytes);
  // Two-byte commands carry no option, so they are recorded but get no answer.
  if (bytes.size() < 3) return;
  const uint8_t verb = static_cast<uint8_t>(bytes[1]);
  const uint8_t option = static_cast<uint8_t>(bytes[2]);
  switch (verb) {
    case kDo:
      if (!setup_.will.count(option)) {
        SendCommand(kWont, option);
      } else if (client_does_.insert(option).second) {
        SendCommand(kWill, option);
        if (option == kWindowSize) SendWindowSize(setup_.columns, setup_.rows);
      }
      break;
    case kDont:
      if (client_does_.erase(option)) SendCommand(kWont, option);
      break;
    case kWill:
      if (!setup_.accept.count(option)) {
        SendCommand(kDont, option);
      } else if (door_does_.insert(option).second) {
        SendCommand(kDo, option);
      }
      break;
    case kWont:
      if (door_does_.erase(option)) SendCommand(kDont, option);
      break;
    case kSb:
      // A request arrives as IAC SB 24 1 IAC SE, so the byte at index 3 is the SEND code. The
      // answer puts a zero byte (IS) before the name, and is given only once the option has been
      // agreed.
      if (option == kTerminalType && bytes.size() >= 4 && static_cast<uint8_t>(bytes[3]) == 1 &&
          client_does_.count(kTerminalType)) {
        SendSubnegotiation(kTerminalType, std::string(1, '\0') + setup_.terminal_type);
      }
      break;
  }
}

void SocketCaller::DataByte(uint8_t byte) {
  // The byte is kept before it is interpreted, so data() also holds the escape sequences that only
  // steer the cursor here.
  data_ += static_cast<char>(byte);
  if (!escape_.empty()) {
    escape_ += static_cast<char>(byte);
    if (escape_.size() == 2 && byte != '[') {
      // Only sequences opened by ESC [ are followed; with another second byte the pair is dropped
      // without moving the cursor.
      escape_.clear();
    } else if (escape_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
      // The parameters lie between the two opening bytes and the final one: for ESC [ 6 n the size
      // is 4, and substr(2, 1) gives "6".
      const std::string params = escape_.substr(2, escape_.size() - 3);
      if (byte == 'n' && params == "6" && setup_.cursor_reports != CursorReports::kNever) {
        Write("\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "R");
      } else if (byte == 'H' || byte == 'f') {
        const size_t semi = params.find(';');
        // Missing or zero numbers mean 1. "12;40" sets row 12 and column 40, "5" sets row 5 and
        // column 1, and an empty list goes to the top left.
        row_ = std::max(1, std::atoi(params.substr(0, semi).c_str()));
        column_ = semi == std::string::npos ? 1 : std::max(1, std::atoi(params.c_str() + semi + 1));
      }
      escape_.clear();
    } else if (escape_.size() > 32) {
      escape_.clear();
    }
    return;
  }
  if (byte == 27) {
    escape_.assign(1, '\x1b');
  } else if (byte == '\r') {
    column_ = 1;
  } else if (byte == '\n') {
    row_ = std::min(row_ + 1, setup_.rows);
  } else if (byte == '\b') {
    column_ = std::max(1, column_ - 1);
  } else if (byte >= 0x20 && byte != 0x7F) {
    // UTF-8 continuation bytes have the form 10xxxxxx and take no column. After a CR, the bytes C3
    // A7 leave a UTF-8 terminal in column 2 and a code page 437 terminal in column 3.
    const bool counts = setup_.cursor_reports != CursorReports::kUtf8 || (byte & 0xC0) != 0x80;
    if (counts) column_ = std::min(column_ + 1, setup_.columns);
  }
}

void SocketCaller::Received(uint8_t byte) {
  raw_ += static_cast<char>(byte);
  if (!setup_.answers) {
    DataByte(byte);
    return;
  }
  // The parse state lives in members and moves one byte at a time, so a command split across two
  // reads is still put together.
  switch (parse_) {
    case Parse::kData: {
      // Outside binary mode a CR NUL stands for a bare CR (RFC 854).
      const bool pad = after_cr_ && byte == 0 && !door_does_.count(kBinary);
      // This must come after the pad test, which needs to know whether the previous byte was the
      // CR.
      after_cr_ = byte == '\r';
      if (byte == kIac) {
        parse_ = Parse::kIac;
        command_.assign(1, static_cast<char>(kIac));
      } else if (!pad) {
        DataByte(byte);
      }
      return;
    }
    case Parse::kIac:
      if (byte == kIac) {
        parse_ = Parse::kData;
        DataByte(byte);
        return;
      }
      command_ += static_cast<char>(byte);
      // IAC was handled above, so this catches 251 to 254, the verbs followed by an option byte.
      // Other codes apart from SB are complete after two bytes.
      if (byte >= kWill) {
        parse_ = Parse::kVerb;
      } else if (byte == kSb) {
        parse_ = Parse::kSub;
      } else {
        parse_ = Parse::kData;
        Command(command_);
      }
      return;
    case Parse::kVerb:
      command_ += static_cast<char>(byte);
      parse_ = Parse::kData;
      Command(command_);
      return;
    case Parse::kSub:
      if (byte == kIac) {
        parse_ = Parse::kSubIac;
      } else {
        command_ += static_cast<char>(byte);
      }
      return;
    case Parse::kSubIac:
      if (byte == kIac) {
        // A doubled IAC inside a subnegotiation is stored as one byte; followed by any other byte,
        // it ends the subnegotiation.
        command_ += static_cast<char>(kIac);
        parse_ = Parse::kSub;
        return;
      }
      command_ += Bytes({kIac, byte});
      parse_ = Parse::kData;
      Command(command_);
      return;
  }
}

void SocketCaller::Pump(int timeout_ms) {
  pollfd fds[2];
  int count = 0;
  if (!ended_) fds[count++] = {fd_, POLLIN, 0};
  if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
  if (count == 0) {
    // With both streams finished there is nothing to poll, and the sleep keeps callers that loop
    // until a deadline from spinning.
    usleep(timeout_ms * 1000);
    return;
  }
  if (poll(fds, count, timeout_ms) <= 0) return;
  char buf[65536];
  for (int i = 0; i < count; ++i) {
    // A hang-up or error is read as well: bytes still queued come out first, and only a later read
    // reports the end.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (fds[i].fd == stderr_fd_) {
      if (n > 0) {
        stderr_.append(buf, static_cast<size_t>(n));
      } else {
        close(stderr_fd_);
        stderr_fd_ = -1;
      }
    } else if (n > 0) {
      ++reads_;
      for (ssize_t k = 0; k < n; ++k) Received(static_cast<uint8_t>(buf[k]));
    } else {
      ended_ = true;  // the door closed its side
    }
  }
}

bool SocketCaller::WaitUntil(const std::function<bool()>& ready,
                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    // Once both streams have ended no new bytes can come, so the wait stops early with a last look
    // at the condition.
    if (ended_ && stderr_fd_ < 0) return ready();
    Pump(50);
  }
  return true;
}

bool SocketCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from) {
  return WaitUntil([&] { return data_.find(text, from) != std::string::npos; }, timeout);
}

bool SocketCaller::Expect(std::string_view text, std::chrono::milliseconds timeout) {
  // On a timeout the cursor stays put, so a later Expect searches the same stretch again. After a
  // match, the same text must arrive a second time to match again.
  if (!WaitFor(text, timeout, cursor_)) return false;
  cursor_ = data_.find(text, cursor_) + text.size();
  return true;
}

void SocketCaller::Collect(std::chrono::milliseconds span) {
  const auto deadline = Clock::now() + span;
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Less than a millisecond left counts as 0, which would make poll return at once and the loop
    // spin, so the wait is at least 1.
    Pump(static_cast<int>(std::max<int64_t>(1, left.count())));
  }
}

int SocketCaller::Wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls return the stored result.
  if (exit_code_) return *exit_code_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Output may still be in flight when the door is gone. Up to 20 short rounds collect it,
      // with a limit in case a surviving child process holds the descriptors open.
      for (int i = 0; i < 20 && (!ended_ || stderr_fd_ >= 0); ++i) Pump(10);
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exit_code_;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exit_code_ = -1;
      return -1;
    }
    // Reading between the checks keeps the door from blocking on a full socket or pipe, which
    // would stop it from ever exiting.
    Pump(20);
  }
}

std::string SocketCaller::stderr_text() {
  // Takes in what is already waiting, without blocking. The same step may also read socket data
  // and send the client's answers.
  Pump(0);
  return stderr_;
}

}  // namespace kavro_e2e
