#!/usr/bin/env python3
# Runs kavro-admin on a terminal of its own (a pseudo-terminal), as a sysop
# types at it: each time a prompt of the list given comes, its answer is
# typed. Prints what the terminal showed and exits with the tool's code.
#   admin_tty.py PROGRAM DIR PROMPT ANSWER [PROMPT ANSWER]... -- ARGS...
import os
import pty
import select
import sys

program, cwd = sys.argv[1], sys.argv[2]
rest = sys.argv[3:]
split = rest.index('--')
pairs = rest[:split]
args = rest[split + 1:]
answers = list(zip(pairs[0::2], pairs[1::2]))

pid, fd = pty.fork()
if pid == 0:
    os.chdir(cwd)
    os.execv(program, [program] + args)

shown = b''
cursor = 0
while True:
    ready, _, _ = select.select([fd], [], [], 30)
    if not ready:
        break
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    shown += data
    while answers:
        at = shown.find(answers[0][0].encode(), cursor)
        if at < 0:
            break
        cursor = at + len(answers[0][0])
        os.write(fd, answers[0][1].encode() + b'\r')
        answers.pop(0)
if answers:
    # A prompt that never came: the tool is not left waiting for it.
    os.kill(pid, 9)
_, status = os.waitpid(pid, 0)
sys.stdout.write(shown.decode('latin-1'))
sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, 'waitstatus_to_exitcode') else status >> 8)
