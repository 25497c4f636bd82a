#!/usr/bin/env bash
# Times kavro-admin on a full board: KAVRO.USR of 65,535 records (the most
# the file holds), 1,000 groups, and a year of usage log of a busy board
# (about a million lines). Each figure is the wall time and the peak
# resident set of one run (GNU time), over ROUNDS runs; quote the medians.
#   bench/admin_bench.sh [ROUNDS]        (default 5; KAVRO_ADMIN names the binary)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
admin=${KAVRO_ADMIN:-build/release/kavro-admin}
[ -x "$admin" ] || { echo "no $admin: build the release first" >&2; exit 1; }
admin=$(realpath "$admin")
board=$(mktemp -d /tmp/kavro-admin-bench-XXXXXX)
trap 'rm -rf "$board"' EXIT

python3 - "$board" <<'PY'
import random, struct, sys
board = sys.argv[1]
random.seed(1)
def usr(name, last, m, b, mm, mb, term, interest):
    n = name.encode('latin-1')
    return bytes([len(n)]) + n + bytes(36 - len(n)) + struct.pack('<hhiiiiHH', last, 0, m, b, mm, mb, term, interest)
with open(board + '/KAVRO.USR', 'wb') as f:
    for i in range(65535):
        market = random.random() < 0.3
        f.write(usr('CALLER %05d' % i, random.randint(1, 365), random.randint(0, 100000),
                    random.randint(0, 10**9), random.randint(1, 5000) if market else 0, 0,
                    random.randint(1, 365) if market else 0, 0))
with open(board + '/KAVRO.GRP', 'wb') as f:
    for i in range(1000):
        name = ('G%05d' % i).encode()
        r = bytearray(128)
        r[0] = len(name); r[1:1 + len(name)] = name
        r[15] = 2; r[16:18] = b'PW'
        struct.pack_into('<iiH', r, 26, random.randint(0, 10**6), random.randint(0, 10**9), 100)
        f.write(r)
with open(board + '/KAVRO.LTO', 'wb') as f:
    f.write(struct.pack('<i', 5000) + bytes([4]) + b'JANE' + bytes(26))
cont = ' ' * 10 + '\xdd'
events = ['PA: Deposited 1,250 minute(s) to account.', 'PA: Withdrew 30 minute(s) from account.',
          'PA: Deposited 2,000,000 byte(s) to account.', 'MM: Deposited 100 minute(s) to Money Market.',
          'GA: Deposited 15 minute(s) to ALPHA.', 'SM: User just won 40', 'LO: User just won 20',
          'GA: Entered Group Account ALPHA.', 'EM: Emergency Time Issued.']
lines = 0
with open(board + '/CALLERS.TMP', 'w', encoding='latin-1', newline='') as f:
    day = 0
    while lines < 1_000_000:
        m, d = divmod(day % 360, 30)
        stamp = '    KAVRO [2026.%02d.%02d](12:00:00) ' % (m + 1, d + 1)
        for visit in range(460):
            name = 'CALLER %05d' % random.randint(0, 65534)
            out = [cont + 'SC: No sysop console: CONSL is not set in KAVRO.CFG.', stamp + 'User ' + name + ' entered KAVRO!']
            out += [cont + random.choice(events) for _ in range(random.randint(1, 5))]
            out.append(stamp + 'User ' + name + ' exited KAVRO.')
            f.write('\r\n'.join(out) + '\r\n')
            lines += len(out)
        day += 1
print('made: 65,535 accounts, 1,000 groups, %d usage-log lines over %d days' % (lines, day))
open(board + '/lines', 'w').write(str(lines))
PY
printf 'MDAYS=30\r\n' > "$board/KAVRO.CFG"
ls -l "$board"

run() {  # label, then the command line after kavro-admin
  local label=$1
  shift
  local times=() rss=() code=0
  for ((i = 0; i < rounds; i++)); do
    code=0
    /usr/bin/time -f '%e %M' -o "$board/time" "$admin" -d "$board" "$@" >/dev/null 2>"$board/err" || code=$?
    if [ "$code" -ne 0 ]; then
      echo "$label: exit code $code" >&2
      cat "$board/err" >&2
      exit 1
    fi
    read -r t m <"$board/time"
    times+=("$t")
    rss+=("$m")
  done
  printf '%-40s wall s: %s   peak RSS KiB: %s\n' "$label" "${times[*]}" "${rss[*]}"
}

# Each figure below is of a run that did its work: verify read every record
# and found the board in order, and the report counted every line.
out=$("$admin" -d "$board" -u "$board/CALLERS.TMP" verify) || { echo "verify: $out" >&2; exit 1; }
grep -q "KAVRO.USR: 65535 record(s) read" <<<"$out" || { echo "verify did not read every record: $out" >&2; exit 1; }
counted=$("$admin" -d "$board" -u "$board/CALLERS.TMP" --json report |
          python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["period"]["lines"], d["holdings"]["accounts"]["count"])')
[ "$counted" = "$(cat "$board/lines") 65535" ] || { echo "the report counted $counted" >&2; exit 1; }
listed=$("$admin" -d "$board" --json accounts list | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["accounts"]))')
[ "$listed" = 65535 ] || { echo "accounts list --json listed $listed" >&2; exit 1; }

echo "== $rounds run(s) each, $(date -I), $(nproc) processors"
run "accounts list (65,535 records)" accounts list
run "accounts list --json" --json accounts list
run "accounts list --sort total --top 10" accounts list --sort total --top 10
run "verify (records, no usage log)" verify
run "verify (with the year's usage log)" -u "$board/CALLERS.TMP" verify
run "report (a year of usage log)" -u "$board/CALLERS.TMP" report
run "report --json --since 2026-06-01" -u "$board/CALLERS.TMP" --json report --since 2026-06-01
# The changing commands, each a node of the tool's own with its journal,
# recovery's scan, one transaction and its log line (kept in KVRLOG.ADM:
# this board names no usage log).
run "accounts adjust (a grant, last record)" accounts adjust --yes --minutes 1 --reason bench "CALLER 65534"
run "accounts rename --dry-run" accounts rename --dry-run --reason bench "CALLER 65533" "NEW NAME"
run "accounts remove --dry-run --forfeit" accounts remove --dry-run --forfeit --reason bench "CALLER 65532"
run "jackpot set" jackpot set --yes --reason bench 5000
