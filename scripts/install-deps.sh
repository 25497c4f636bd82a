#!/usr/bin/env bash
# Installs the Debian packages the door is built and tested with, when any
# is missing. Runs as root, or through sudo.
#   g++, cmake, pkg-config          the build
#   libncurses-dev                  ncursesw: the sysop's screen and keys; the header at
#                                   build time, libncursesw6 loaded when a console is attached
#   libgtest-dev, libgmock-dev      unit and end-to-end tests
#   libbenchmark-dev                benchmarks
#   faketime                        shifts the door's clock in end-to-end tests
#   socat                           a pty pair standing in for a null-modem cable
#   tmux                            drives the sysop's console in end-to-end tests
#   libsodium-dev                   Argon2id digests of the group accounts' passwords;
#                                   the header at build time, libsodium23 loaded at run time
#   telnet, netcat-openbsd          real telnet and raw-socket callers in end-to-end tests
#   dpkg-dev, file                  cpack's Debian package: dpkg-shlibdeps reads the binary's
#                                   library dependencies, file finds the binaries to read
#   lintian                         checks the Debian package as Debian checks its own
#   nlohmann-json3-dev              kavro-admin's JSON listings (a header-only library)
#   python3                         the end-to-end tests' own count of a usage log, apart from kavro-admin's
set -euo pipefail
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
          faketime socat tmux libsodium-dev telnet netcat-openbsd dpkg-dev file lintian
          nlohmann-json3-dev python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Cannot install them: run this as root, or install them by hand." >&2
    exit 1
  fi
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
