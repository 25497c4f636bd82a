#!/usr/bin/env bash
# Builds the door and starts a visit at the local console on a copy of the
# sample BBS directory (the copy lives in build/sample-bbs, so the door's
# records and logs stay out of the source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target kavro
bbs=build/sample-bbs
mkdir -p "$bbs"
cp -n sample/* "$bbs"/ 2>/dev/null || true
cd "$bbs"
# The BBS writes the time the caller's allowance started; this one starts now.
now=$(( $(date +%-H) * 3600 + $(date +%-M) * 60 + $(date +%-S) ))
sed -e "s|@LOGON@|$now|" -e "s|@HOST@|$PWD/|" ../../sample/SFDOORS.TPL | sed 's/$/\r/' > SFDOORS.DAT
exec ../release/kavro SFDOORS.DAT
