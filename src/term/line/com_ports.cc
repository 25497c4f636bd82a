// The COM port table and the one place that decides which kind of line a
// COMn entry stands for: the door's standard I/O, an inherited descriptor,
// or a serial device.
#include "term/line/com_ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "term/line/fd_line.h"
#include "term/line/line_settings.h"
#include "term/line/serial_line.h"
#include "term/line/stream_line.h"

namespace kavro {
namespace {

bool InTable(int port) { return port >= 1 && port <= 4; }

}  // namespace

bool ParseDescriptor(std::string_view device, int& fd) {
  constexpr std::string_view kPrefix = "FD:";
  if (!device.starts_with(kPrefix)) return false;
  std::string_view digits = device.substr(kPrefix.size());
  if (digits.empty()) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  return error == std::errc() && end == digits.data() + digits.size() && fd >= 0;
}

PortTable DefaultPortTable() {
  PortTable table;
  // No COM port is a device until a PORTn line says which: a host on
  // standard I/O writes COM1 whatever the line, and the machine's first
  // serial device may be its kernel console.
  table.ports[0] = {0x3F8, 4, 0xF8, ""};
  table.ports[1] = {0x2F8, 3, 0xF8, ""};
  table.ports[2] = {0x3E8, 4, 0xE8, ""};
  table.ports[3] = {0x2E8, 3, 0xE8, ""};
  return table;
}

void ComSetIrq(PortTable& table, int port, int irq) {
  if (!InTable(port)) return;
  table.ports[port - 1].irq = static_cast<int16_t>(irq);
}

void ComSetDevice(PortTable& table, int port, const std::string& device) {
  if (!InTable(port)) return;
  table.ports[port - 1].device = device;
}

PortEntry ComGetPort(const PortTable& table, int port) {
  if (!InTable(port)) return PortEntry{};
  return table.ports[port - 1];
}

void ComSetPort(PortTable& table, int port, uint16_t base, int16_t irq, uint8_t bios_low) {
  if (!InTable(port)) return;
  PortEntry& entry = table.ports[port - 1];
  entry.base = base;
  entry.irq = irq;
  entry.bios_low = bios_low;
}

bool CanCarryCaller(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && isatty(fd);
}

std::unique_ptr<Line> ComOpen(const PortTable& table, int port, int32_t rate) {
  const PortEntry& entry = table.ports[ClampPort(port) - 1];
  if (entry.device.empty()) return nullptr;
  if (entry.device == "STDIO") return OpenStdioLine();
  int fd = -1;
  if (ParseDescriptor(entry.device, fd)) return OpenDescriptorLine(fd);
  return OpenSerialLine(entry.device, rate);
}

}  // namespace kavro
