#!/usr/bin/env bash
# Checks the layering, builds the door twice, plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer, runs every unit and
# end-to-end test in both, runs the tests of the caller line's reader
# thread (and the visits that use it) under ThreadSanitizer, and builds the
# Debian package and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
status=0

echo "== layers"
scripts/check-layers.sh || status=1
# The check must also catch what it is there for: an upward include.
fixture=$(mktemp -d)
mkdir -p "$fixture/storage" "$fixture/core"
printf '#include "core/visit.h"\n' > "$fixture/storage/bad.h"
if scripts/check-layers.sh "$fixture" >/dev/null; then
  echo "check-layers.sh let an upward include through"
  status=1
fi
rm -rf "$fixture"
# ...and a room of term/ reaching into another: the line into the console,
# the console into a screen.
while read -r from to; do
  fixture=$(mktemp -d)
  mkdir -p "$fixture/term/line" "$fixture/term/console" "$fixture/term/screen"
  printf '#include "term/%s"\n' "$to" > "$fixture/term/$from"
  if scripts/check-layers.sh "$fixture" >/dev/null; then
    echo "check-layers.sh let term/$from include term/$to"
    status=1
  fi
  rm -rf "$fixture"
done <<'ROOMS'
line/bad.h console/local_lines.h
console/bad.h screen/wait.h
ROOMS

for variant in release asan; do
  dir=build/$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_WERROR=ON)
  [ "$variant" = asan ] && flags+=(-DKAVRO_SANITIZE=ON)
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== tests: $variant build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 120 || status=1
done

# The reader thread lives in the serial device's line (the null-modem
# tests run it); the stream lines of today's hosts are read by the door's
# own thread, and the e2e visits over pipes, ptys and sockets run them in
# the real binary. The lock waits' thread (storage/lock_wait) runs in their
# unit tests and in every e2e visit that meets a held lock.
dir=build/tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_WERROR=ON -DKAVRO_TSAN=ON >/dev/null
cmake --build "$dir" -j"$jobs" --target term_line_tests storage_tests log_tests e2e_tests kavro
echo "== tests: tsan build (reader thread)"
export TSAN_OPTIONS=halt_on_error=1:exitcode=66
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 120 \
  -R '^(NullModem|RingBuffer|StreamLine|SocketLine|PtyLine|LockWait|LockFile)' || status=1
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 120 -L e2e || status=1

echo "== package"
scripts/check-package.sh || status=1
exit $status
