#!/usr/bin/env bash
# Builds the door twice, plain and under AddressSanitizer +
# UndefinedBehaviorSanitizer, and runs every unit and end-to-end test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
status=0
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
exit $status
