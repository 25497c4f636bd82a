// One node's hold on the terminal it draws the sysop's console on, so that
// a second node naming the same terminal (KAVRO.CFG is shared by every
// node of a door directory) runs headless instead of drawing over it.
#pragma once

#include "util/unique_fd.h"

namespace kavro {

// An open-file-description write lock on the terminal's own device node
// (/dev/pts/N, /dev/ttyS0, ...), which every node reaches whatever name it
// opened the terminal by, /dev/tty included; the kernel lets it go when the
// holder's last descriptor of it closes, so a node that dies holds nothing.
// The hold lasts while the returned descriptor is open; on failure it is
// invalid and errno says why (EAGAIN or EACCES: another process holds it).
UniqueFd HoldTerminal(int tty_fd);

}  // namespace kavro
