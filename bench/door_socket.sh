#!/usr/bin/env bash
# The door on a loopback TCP socket as a telnet BBS hands it over (FD:3,
# through socat), measured the way a caller feels it:
#   display   a 1 MB display file, from the door's start to the pause after
#             it, against `cat` of the same file to the same kind of socket
#             (and the door's start with an empty file, which is in both);
#   writes    write(2) calls on the caller's socket for one scripted visit
#             (deposit five minutes, back to the menu, quit) and the number
#             of times the door waited for the caller in it.
# Usage: bench/door_socket.sh [path/to/kavro] [runs]
# Needs socat and perl; the write count needs strace. Not a test: it prints numbers.
set -euo pipefail
kavro=$(realpath "${1:-build/rel/kavro}")
runs=${2:-5}
work=$(mktemp -d /tmp/kavro-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
port=$(( 40000 + RANDOM % 20000 ))

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A BBS directory with the sample caller on COM1, which KAVRO.CFG makes FD:3.
make_bbs() {  # dir cfg-extra
  local dir=$1
  mkdir -p "$dir"
  local logon=$(( $(date +%-H) * 3600 + $(date +%-M) * 60 + $(date +%-S) ))
  printf '%s\r\n' 41 "JOHN DOE" SECRET John 14400 1 0 0 "$dir/" TRUE 20 3 5 60 "$logon" 0 \
    FALSE FALSE TRUE 19200 FALSE 0 0 2 0 0 1000000 2500 0 0 Regular Springfield 0 > "$dir/SFDOORS.DAT"
  printf 'PORT1=FD:3\r\nFPATH=%s/\r\n%s' "$dir" "$2" > "$dir/KAVRO.CFG"
}

# A display file of about 1 MB: ANSI colour lines with code page 437 rules.
make_display() {  # path
  local i
  : > "$1"
  for i in $(seq 1 64); do
    printf '\033[1;3%dm\xcd\xcd\xcd Line %05d of the display file, with text enough to fill a row \xba\r\n' \
      $(( i % 8 )) "$i" >> "$1"
  done
  while [ "$(stat -c %s "$1")" -lt 1048576 ]; do cat "$1" "$1" > "$1.tmp"; mv "$1.tmp" "$1"; done
  truncate -s 1048576 "$1"
}

# Serves one connection: the program gets the TCP socket itself as fd 3.
# The server's pid (socat, which becomes the program) is in server_pid.
serve() {  # program-script
  socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr EXEC:"$1",nofork,fdin=3,fdout=3 2>/dev/null &
  server_pid=$!
  for _ in $(seq 1 50); do
    ss -ltn 2>/dev/null | grep -q ":$port " && return 0
    sleep 0.05
  done
}

# Milliseconds until `marker` has arrived from the server.
time_until() {  # marker
  local start end
  start=$(now_ms)
  perl -e 'my ($m, $out, $all, $n) = (shift, shift, "", 0);
            while (sysread(STDIN, my $b, 65536)) {
              $n += length $b; $all .= $b;
              if (index($all, $m) >= 0) { open(my $f, ">", $out); print $f "$n\n"; exit 0 }
              $all = substr($all, -64) }
            exit 1' -- "$1" "$work/received" < <(socat -u TCP:127.0.0.1:"$port" STDOUT 2>/dev/null)
  end=$(now_ms)
  echo $(( end - start ))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

display_run() {  # charset file
  local dir=$work/bbs-$1
  rm -rf "$dir"
  make_bbs "$dir" "CHSET=$1"$'\r\n'"TELNT=ON"$'\r\n'
  cp "$2" "$dir/KAVRO.ANS"
  printf '#!/bin/sh\ncd %s\nexec %s %s/SFDOORS.DAT\n' "$dir" "$kavro" "$dir" > "$work/door.sh"
  chmod +x "$work/door.sh"
  serve "$work/door.sh"
  time_until "< ENTER >"
  # The caller hangs up at the pause: the door is ended, its client sees
  # the end of the connection.
  kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  port=$(( port + 1 ))
}

cat_run() {  # file
  printf '#!/bin/sh\nexec cat %s >&3\n' "$1" > "$work/cat.sh"
  chmod +x "$work/cat.sh"
  serve "$work/cat.sh"
  local start end
  start=$(now_ms)
  socat -u TCP:127.0.0.1:"$port" STDOUT > /dev/null 2>&1
  end=$(now_ms)
  echo $(( end - start ))
  wait "$server_pid" 2>/dev/null || true
  port=$(( port + 1 ))
}

make_display "$work/big.ans"
: > "$work/empty.ans"
echo "display file: $(stat -c %s "$work/big.ans") bytes, median of $runs runs, ms"
for what in "cat:cat_run $work/big.ans" \
            "door, empty file, CP437:display_run CP437 $work/empty.ans" \
            "door, 1 MB, CP437:display_run CP437 $work/big.ans" \
            "door, empty file, UTF-8:display_run UTF8 $work/empty.ans" \
            "door, 1 MB, UTF-8:display_run UTF8 $work/big.ans"; do
  label=${what%%:*}
  cmd=${what#*:}
  result=$(for _ in $(seq 1 "$runs"); do $cmd; done | median)
  received=""
  [ "$label" != cat ] && received="($(cat "$work/received") bytes received)"
  printf '  %-26s %6s  %s\n' "$label" "$result" "$received"
done

if command -v strace > /dev/null; then
  dir=$work/bbs-visit
  make_bbs "$dir" $'CHSET=CP437\r\n'
  printf '#!/bin/sh\ncd %s\nexec strace -f -e trace=write,writev -o %s/trace %s %s/SFDOORS.DAT\n' \
    "$dir" "$work" "$kavro" "$dir" > "$work/visit.sh"
  chmod +x "$work/visit.sh"
  serve "$work/visit.sh"
  # Each key once the door has had time to wait for it.
  keys=(n t d 5 $'\r' $'\r' q)
  { sleep 1; for k in "${keys[@]}"; do printf '%s' "$k"; sleep 0.4; done; sleep 1; } |
    socat - TCP:127.0.0.1:"$port" > "$work/visit.out" 2>/dev/null || true
  wait 2>/dev/null || true
  writes=$(grep -cE '^[0-9]+ +writev?\(3,' "$work/trace" || true)
  echo "scripted visit: ${#keys[@]} keys, $(( ${#keys[@]} + 1 )) waits for the caller" \
       "(the last one the door's exit), $(stat -c %s "$work/visit.out") bytes," \
       "$writes writes to the caller's socket"
fi
