// The serial device behind a COM port. It is set through the kernel's
// termios2 interface, which also takes the rates that have no B constant
// (14400 and 28800 run on the line as 115200 over a divisor of 8 or 4).
// CLOCAL stays off, so a carrier drop hangs the device up and wakes the
// reader thread; HUPCL stays off, so DTR stays raised when the door closes
// the port and the BBS keeps the call. Output waits for CTS (CRTSCTS);
// received XON/XOFF are the door's own business, not the kernel's.
#include "term/line/serial_line.h"

// Kernel termios, not the C library's: only it carries arbitrary rates.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "term/line/fd_line.h"
#include "term/line/line_settings.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// How long Close waits for queued output to leave before the original
// settings (and perhaps another rate) come back.
constexpr int kDrainLimitMs = 2000;

struct SpeedCode {
  int32_t rate;
  unsigned code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {110, B110},     {150, B150},     {300, B300},     {600, B600},
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

void SetSpeed(termios2& mode, int32_t line_rate) {
  unsigned code = BOTHER;
  for (const SpeedCode& entry : kSpeedCodes) {
    if (entry.rate == line_rate) code = entry.code;
  }
  mode.c_cflag &= ~(CBAUD | CIBAUD);  // input at the output rate
  mode.c_cflag |= code;
  mode.c_ispeed = static_cast<speed_t>(line_rate);
  mode.c_ospeed = static_cast<speed_t>(line_rate);
}

void MakeRawEightNOne(termios2& mode) {
  mode.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CLOCAL | HUPCL);
  mode.c_cflag |= CS8 | CREAD | CRTSCTS;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

std::optional<ModemLines> ReadModem(int fd) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return std::nullopt;  // a pseudo-terminal
  return ModemLines{(bits & TIOCM_CAR) != 0, (bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0};
}

// Waits, in a few sleeps sized by the rate, until the transmitter has sent
// what is queued or the limit has passed (CTS may never come back).
void DrainOutput(int fd, int32_t line_rate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  int queued = 0;
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return;
    const long needed = static_cast<long>(queued) * 10 * 1000 / line_rate + 10;
    poll(nullptr, 0, static_cast<int>(std::min<long>(needed, left)));
  }
}

void SetModemBits(int fd, unsigned long request, int bits) { (void)!ioctl(fd, request, &bits); }

}  // namespace

std::unique_ptr<Line> OpenSerialLine(const std::string& device, int32_t rate) {
  // Each failure is noted for the sysop's line of what failed.
  const auto failed = [&device](int fd) -> std::unique_ptr<Line> {
    DosErrorFromErrno(errno, IoOp::kOpen, device);
    if (fd >= 0) close(fd);
    return nullptr;
  };
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(-1);
  termios2 original{};
  if (!isatty(fd) || ioctl(fd, TCGETS2, &original) != 0) return failed(fd);
  const int32_t line_rate = LineRate(rate);
  termios2 mode = original;
  MakeRawEightNOne(mode);
  SetSpeed(mode, line_rate);
  if (ioctl(fd, TCSETS2, &mode) != 0) {
    // A device without hardware flow control still carries the call.
    mode.c_cflag &= ~CRTSCTS;
    if (ioctl(fd, TCSETS2, &mode) != 0) return failed(fd);
  }
  SetModemBits(fd, TIOCMBIS, TIOCM_DTR | TIOCM_RTS);

  // The original settings come back at close, except that the close must
  // never hang up: HUPCL stays off whatever the device had before.
  termios2 restored = original;
  restored.c_cflag &= ~HUPCL;

  FdLineSetup setup;
  setup.in_fd = fd;
  setup.out_fd = fd;
  setup.owns_fd = true;
  setup.modem = [fd] { return ReadModem(fd); };
  setup.restore = [fd, restored, line_rate] {
    DrainOutput(fd, line_rate);
    (void)!ioctl(fd, TCSETS2, &restored);
    SetModemBits(fd, TIOCMBIC, TIOCM_RTS);
    SetModemBits(fd, TIOCMBIS, TIOCM_DTR);
  };
  return FdLine::Start(std::move(setup));
}

}  // namespace kavro
