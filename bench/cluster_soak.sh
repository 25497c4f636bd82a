#!/usr/bin/env bash
# The door soak on a GlusterFS volume mounted twice, as two machines would
# share one data directory, beside the same soak on a local directory.
#
# It makes a volume of one brick in a scratch directory (the brick on this
# machine's host name, which must resolve to a loopback address: glusterd
# takes no brick on 127.0.0.1 itself), mounts it twice, runs
# `kavro_bench --benchmark_filter=DoorSoak` with half the nodes on each mount
# (door directory, FPATH and the usage log all through that mount), runs
# `kavro --check` through each mount, runs the soak once more on a local
# directory, prints the discrepancy, the broken blocks and the visits per
# second of each, and tears everything down: unmounts, stops and deletes
# the volume, and stops glusterd if it started it.
#
# Not for CI: it needs root, /dev/fuse and the GlusterFS packages, which it
# installs itself (apt-get) when they are missing.
#
# Usage: bench/cluster_soak.sh [tested|default|both]
#   tested   the volume and mount settings of the sysop's guide (the default)
#   default  GlusterFS's own defaults
#   both     one run of each
# Environment: KAVRO_BUILD (default build/release: kavro and kavro_bench
# there), KAVRO_DOOR_SOAK_NODES (default 8), KAVRO_DOOR_SOAK_SECONDS
# (default 60), KAVRO_CLUSTER_SKIP_LOCAL=1 leaves out the local run.
set -euo pipefail

mode=${1:-tested}
case $mode in tested|default|both) ;; *) echo "usage: $0 [tested|default|both]" >&2; exit 2 ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KAVRO_BUILD:-$here/build/release}
# The runs happen in scratch directories: a relative build directory would
# name nothing there.
build=$(realpath -e "$build") || { echo "$0: no build directory ${KAVRO_BUILD:-}" >&2; exit 1; }
nodes=${KAVRO_DOOR_SOAK_NODES:-8}
seconds=${KAVRO_DOOR_SOAK_SECONDS:-60}
export KAVRO_DOOR_SOAK_NODES=$nodes KAVRO_DOOR_SOAK_SECONDS=$seconds
export KAVRO_BINARY=$build/kavro

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (glusterd, mount)" >&2; exit 1; }
[ -c /dev/fuse ] || { echo "$0: needs /dev/fuse" >&2; exit 1; }
grep -qw fuse /proc/filesystems || { echo "$0: this kernel has no FUSE" >&2; exit 1; }
for f in "$build/kavro" "$build/kavro_bench"; do
  [ -x "$f" ] || { echo "$0: build $f first (cmake --build $build)" >&2; exit 1; }
done
if ! command -v glusterd > /dev/null || ! command -v mount.glusterfs > /dev/null; then
  # GlusterFS 10.3 on Debian 12: the server (glusterd, the brick) and the
  # FUSE client that mounts it.
  DEBIAN_FRONTEND=noninteractive apt-get install -y glusterfs-server glusterfs-client > /dev/null
fi

host=$(hostname)
case $(getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }') in
  127.*) ;;
  *) echo "$0: host name $host does not resolve to a loopback address; the brick must stay on this machine" >&2; exit 1 ;;
esac

scratch=$(mktemp -d /tmp/kavro-cluster-XXXXXX)
volume=kavrosoak$$
started_glusterd=0
created_volume=0
mounted=()

teardown() {
  set +e
  for m in "${mounted[@]}"; do
    umount "$m" 2> /dev/null || umount -l "$m"
  done
  if [ $created_volume -eq 1 ]; then
    gluster --mode=script volume stop "$volume" force > /dev/null
    gluster --mode=script volume delete "$volume" > /dev/null
  fi
  if [ $started_glusterd -eq 1 ] && [ -f "$scratch/glusterd.pid" ]; then
    kill "$(cat "$scratch/glusterd.pid")"
    for _ in $(seq 50); do kill -0 "$(cat "$scratch/glusterd.pid")" 2> /dev/null || break; sleep 0.1; done
  fi
  rm -rf "$scratch"
}
trap teardown EXIT

if ! pgrep -x glusterd > /dev/null; then
  glusterd -p "$scratch/glusterd.pid"
  started_glusterd=1
  for _ in $(seq 100); do gluster --mode=script volume list > /dev/null 2>&1 && break; sleep 0.1; done
fi

tested_volume=(performance.stat-prefetch off performance.quick-read off performance.io-cache off
               performance.read-ahead off performance.write-behind off performance.open-behind off
               performance.readdir-ahead off client.strict-locks on)
tested_mount=attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable

# The soak's summary line, with the label in front.
summary() { grep -E '^(door soak|recovery|exit code|nodes )' "$2" | sed "s/^/$1: /"; }
rate() { sed -n 's/.* = \([0-9.]*\) visits\/s.*/\1/p' "$1" | head -1; }

run_cluster() {
  local settings=$1 a=$scratch/a-$1 b=$scratch/b-$1 brick=$scratch/brick-$1
  mkdir -p "$a" "$b" "$brick"
  volume=kavrosoak$$$settings
  gluster --mode=script volume create "$volume" "$host:$brick" force > /dev/null
  created_volume=1
  if [ "$settings" = tested ]; then
    for ((i = 0; i < ${#tested_volume[@]}; i += 2)); do
      gluster --mode=script volume set "$volume" "${tested_volume[i]}" "${tested_volume[i + 1]}" > /dev/null
    done
  fi
  gluster --mode=script volume start "$volume" > /dev/null
  local options=()
  [ "$settings" = tested ] && options=(-o "$tested_mount")
  for m in "$a" "$b"; do
    mount -t glusterfs "${options[@]}" "127.0.0.1:/$volume" "$m"
    mounted+=("$m")
  done
  mkdir "$a/soak"
  echo "== GlusterFS, $settings settings: $nodes nodes x $seconds s, half through $a, half through $b"
  KAVRO_DOOR_SOAK_DIR=$a/soak KAVRO_DOOR_SOAK_DIR2=$b/soak \
    "$build/kavro_bench" --benchmark_filter=DoorSoak > "$scratch/soak-$settings.txt" 2>&1 || true
  summary "gluster $settings" "$scratch/soak-$settings.txt"
  grep -E '^CALLER ' "$scratch/soak-$settings.txt" | sed "s/^/gluster $settings: /"
  # What --check says there, through each mount, with a drop file the soak left.
  for pair in "$a:NODE1.DAT" "$b:NODE2.DAT"; do
    local dir=${pair%%:*}/soak file=${pair##*:}
    [ -f "$dir/$file" ] || continue
    echo "-- kavro --check through ${pair%%:*}:"
    (cd "$dir" && "$KAVRO_BINARY" --check "$file" || true) |
      sed -n '/^File systems:/,/^$/p;/^Result:/p'
  done
  cp "$scratch/soak-$settings.txt" "$scratch/keep-$settings.txt"
  for m in "$a" "$b"; do umount "$m" 2> /dev/null || umount -l "$m"; done
  mounted=()
  gluster --mode=script volume stop "$volume" force > /dev/null
  gluster --mode=script volume delete "$volume" > /dev/null
  created_volume=0
}

case $mode in
  both) run_cluster tested; run_cluster default ;;
  *) run_cluster "$mode" ;;
esac

if [ "${KAVRO_CLUSTER_SKIP_LOCAL:-0}" != 1 ]; then
  echo "== local directory: $nodes nodes x $seconds s"
  "$build/kavro_bench" --benchmark_filter=DoorSoak > "$scratch/soak-local.txt" 2>&1 || true
  summary local "$scratch/soak-local.txt"
  local_rate=$(rate "$scratch/soak-local.txt")
  for settings in tested default; do
    [ -f "$scratch/keep-$settings.txt" ] || continue
    awk -v g="$(rate "$scratch/keep-$settings.txt")" -v l="$local_rate" -v s="$settings" \
      'BEGIN { if (l > 0) printf "gluster %s: %.2fx the visits per second of the local directory\n", s, g / l }'
  done
fi
