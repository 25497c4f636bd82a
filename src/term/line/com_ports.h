// The port table of COM1-COM4 with its DOS columns (base address,
// interrupt line, BIOS low byte) and the device each COMn stands for, and
// the computations that turn a port and a rate into line settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "seams/line.h"

namespace kavro {

struct PortEntry {
  uint16_t base = 0;
  int16_t irq = 0;
  uint8_t bios_low = 0;
  std::string device;  // a device path, "STDIO" or "FD:n"; empty: no PORTn line
};

// Index 0 is COM1.
struct PortTable {
  std::array<PortEntry, 4> ports;
};

// The defaults: COM1 3F8h line 4, COM2 2F8h line 3, COM3 3E8h line 4,
// COM4 2E8h line 3; no device (only a PORTn line names one).
PortTable DefaultPortTable();

// Ports outside 1-4 are ignored.
void ComSetIrq(PortTable& table, int port, int irq);
void ComSetDevice(PortTable& table, int port, const std::string& device);
PortEntry ComGetPort(const PortTable& table, int port);
void ComSetPort(PortTable& table, int port, uint16_t base, int16_t irq, uint8_t bios_low);

// Opens the line that COMn stands for (port clamped to 1-4) at the rate,
// no parity, 8 data bits, 1 stop bit. Null when it cannot be opened or
// stands for nothing.
// "FD:n" names descriptor n: digits only after the prefix. Anything else
// is no descriptor entry (ComOpen then takes it as a device path), so every
// reader of a port's setting asks here.
bool ParseDescriptor(std::string_view device, int& fd);

// A terminal, a socket or a pipe: what a host that runs its doors on
// standard I/O gives them. /dev/null, a file or a closed descriptor is not.
bool CanCarryCaller(int fd);

std::unique_ptr<Line> ComOpen(const PortTable& table, int port, int32_t rate);

}  // namespace kavro
