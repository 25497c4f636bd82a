#!/usr/bin/env python3
# The usage log's figures for a period, counted apart from kavro-admin by
# the rules docs/ADMIN.md gives, for the end-to-end test to compare with
# `kavro-admin report --json`.
#   admin_count.py LOG [FROM TO]    (dates as YYYYMMDD; 0 leaves an end open)
import json
import re
import sys

STAMP = re.compile(r'^    KAVRO \[(\d{4})\.(\d{2})\.(\d{2})\]\(\d{2}:\d{2}:\d{2}\) (.*)$')
CONT = ' ' * 10 + '\xdd'
NUM = r'(-?\d+(?:,\d+)*)'


def num(text):
    return int(text.replace(',', ''))


def amounts():
    return {'count': 0, 'minutes': 0, 'bytes': 0}


def add(a, minutes=0, nbytes=0):
    a['count'] += 1
    a['minutes'] += minutes
    a['bytes'] += nbytes


UNIT = {'minute': 0, 'byte': 1}


def main():
    path = sys.argv[1]
    lo = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    hi = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    data = open(path, 'rb').read().decode('latin-1')
    if '\x1a' in data:
        data = data[:data.index('\x1a')]
    lines = data.split('\n')
    if lines and lines[-1] == '':
        lines.pop()

    f = {
        'lines': 0, 'visits': 0,
        'bbs': {'in': amounts(), 'out': amounts(), 'emergency_withdrawals': 0},
        'inside': {k: amounts() for k in ('to_markets', 'from_markets', 'to_groups', 'from_groups')},
        'games': {'wins': {k: {'count': 0, 'minutes': 0} for k in ('lucky_guess', 'lotto', 'super_lotto', 'slots')},
                  'jackpots_won': {'count': 0, 'minutes': 0}},
        'sysop': {'grants': amounts(), 'levies': amounts(), 'forfeits': amounts(),
                  'jackpot_raised': {'count': 0, 'minutes': 0}, 'jackpot_lowered': {'count': 0, 'minutes': 0}},
        'recovery': {'reversals': amounts(), 'shortfalls': amounts()},
    }
    date = None
    journal = ''
    seen = set()
    last_counted = False
    for line in lines:
        if line.endswith('\r'):
            line = line[:-1]
        m = STAMP.match(line)
        stamped = m is not None
        if stamped:
            date = int(m.group(1) + m.group(2) + m.group(3))
            text = m.group(4)
        elif line.startswith(CONT):
            text = line[len(CONT):]
        else:
            text = None
        if lo == 0 and hi == 0:
            inside = True
        else:
            inside = date is not None and (lo == 0 or date >= lo) and (hi == 0 or date <= hi)

        counted = True
        if text is not None:
            r = re.fullmatch(r'RC: Putting right the visit of (.*)\.', text)
            if r:
                journal = r.group(1)
            r = re.fullmatch(r'RC: Transaction (\d+) reversed(?: \(by a recovery cut short\))?: (.*) changed by '
                             + NUM + r' minute\(s\) and ' + NUM + r' byte\(s\)\.', text)
            if r:
                key = (journal, int(r.group(1)), r.group(2))
                counted = key not in seen
                seen.add(key)
                last_counted = counted
                if inside and counted:
                    add(f['recovery']['reversals'], num(r.group(3)), num(r.group(4)))
            r = re.match(r'RC: Shortfall of ' + NUM + r' minute\(s\) and ' + NUM + r' byte\(s\): ', text)
            if r and inside and last_counted:
                add(f['recovery']['shortfalls'], num(r.group(1)), num(r.group(2)))
        if not inside:
            continue
        f['lines'] += 1
        if text is None:
            continue
        if stamped and re.fullmatch(r'User .* entered KAVRO!', text):
            f['visits'] += 1
        for pattern, where in (
                (r'PA: Deposited ' + NUM + r' (minute|byte)\(s\) to account\.', f['bbs']['in']),
                (r'PA: Withdrew ' + NUM + r' (minute|byte)\(s\) from account\.', f['bbs']['out']),
                (r'MM: Deposited ' + NUM + r' (minute|byte)\(s\) to Money Market\.', f['inside']['to_markets']),
                (r'MM: Withdrew ' + NUM + r' (minute|byte)\(s\) from Money Market\.', f['inside']['from_markets']),
                (r'GA: Deposited ' + NUM + r' (minute|byte)\(s\) to .+\.', f['inside']['to_groups']),
                (r'GA: Withedrew ' + NUM + r' (minute|byte)\(s\) from .+\.', f['inside']['from_groups'])):
            r = re.fullmatch(pattern, text)
            if r:
                n = num(r.group(1))
                add(where, n if r.group(2) == 'minute' else 0, n if r.group(2) == 'byte' else 0)
        if text == 'EM: Emergency Time Issued.':
            f['bbs']['emergency_withdrawals'] += 1
        for area, game in (('LG', 'lucky_guess'), ('LO', 'lotto'), ('SL', 'super_lotto'), ('SM', 'slots')):
            r = re.fullmatch(area + r': User just won ' + NUM, text)
            if r:
                w = f['games']['wins'][game]
                w['count'] += 1
                w['minutes'] += num(r.group(1))
        r = re.fullmatch(r'SL: \*\*\* JACKPOT \*\*\* ' + NUM, text)
        if r:
            f['games']['jackpots_won']['count'] += 1
            f['games']['jackpots_won']['minutes'] += num(r.group(1))
        for word, key in (('Grant of', 'grants'), ('Levy of', 'levies'), ('Forfeit of', 'forfeits')):
            joint = {'grants': ' to ', 'levies': ' from ', 'forfeits': ' with the removal of '}[key]
            r = re.match(r'SY: ' + word + ' ' + NUM + r' minute\(s\) and ' + NUM + r' byte\(s\)' + joint, text)
            if r:
                add(f['sysop'][key], num(r.group(1)), num(r.group(2)))
        r = re.match(r'SY: Jackpot set from ' + NUM + ' to ' + NUM + r' minute\(s\)', text)
        if r:
            change = num(r.group(2)) - num(r.group(1))
            side = f['sysop']['jackpot_raised' if change >= 0 else 'jackpot_lowered']
            side['count'] += 1
            side['minutes'] += abs(change)
    print(json.dumps(f))


main()
