#!/usr/bin/env python3
"""A visit whose journal's lock a file server drops, with a node of another
machine beside it, on a real GlusterFS volume mounted twice.

It makes a volume of one brick in a scratch directory with the guide's
settings (docs/SYSOP.md, "Several machines"), mounts it twice, and in one
door directory through mount A starts a visit on node 1 that deposits 5
minutes and waits at the main menu. Then it kills the brick and starts it
again (every lock dropped), and runs visits on node 2 through mount B in a
UTS namespace of their own with another host name (another machine, as
far as the journal's owner goes): one at once, while the first visit's
lease holds, and one after the lease has passed. It prints what each saw,
the first visit's exit and the account, and tears everything down.

Not for CI: root, /dev/fuse, the GlusterFS packages and unshare(1).
Usage: bench/lease_failover.py [build dir, default build/release]
"""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build", "release")
KAVRO = os.path.join(BUILD, "kavro")
SETTINGS = [("performance.stat-prefetch", "off"), ("performance.quick-read", "off"),
            ("performance.io-cache", "off"), ("performance.read-ahead", "off"),
            ("performance.write-behind", "off"), ("performance.open-behind", "off"),
            ("performance.readdir-ahead", "off"), ("client.strict-locks", "on")]
MOUNT = "attribute-timeout=0,entry-timeout=0,negative-timeout=0,direct-io-mode=enable"


def gluster(*args):
    return subprocess.run(["gluster", "--mode=script", *args], check=True,
                          capture_output=True, text=True).stdout


def record(name, minutes):
    now = time.localtime()
    day = now.tm_yday + 1  # the door counts 29 Feb and 1 Mar as one
    if now.tm_year % 4 == 0 and now.tm_mon > 2:
        day -= 1
    r = bytearray(61)
    r[0] = len(name)
    r[1:1 + len(name)] = name.encode()
    r[37:39] = day.to_bytes(2, "little")
    r[41:45] = minutes.to_bytes(4, "little", signed=True)
    return bytes(r)


def door_file(directory, name, node):
    now = time.localtime()
    seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec
    lines = ["41", name, "SECRET", name.split()[0].title(), "14400", "1", "0", "0",
             directory + "/", "TRUE", "20", "3", "5", "60", str(seconds), "0", "FALSE",
             "FALSE", "TRUE", "19200", "FALSE", "0", "0", str(node), "0", "0", "1000000",
             "2500", "0", "0", "Regular", "Springfield", "0"]
    path = os.path.join(directory, "NODE%d.DAT" % node)
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    return path


VISITS = []  # every door started, for the teardown


class Visit:
    def __init__(self, directory, drop, other_host=None):
        command = [KAVRO, drop]
        if other_host:
            command = ["unshare", "--uts", "sh", "-c", 'hostname "$0"; exec "$@"', other_host] + command
        self.p = subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        VISITS.append(self.p)
        self.seen = b""
        self.at = 0

    def greeted(self):
        """Past the questions before the main menu (effects, the daily lotto)."""
        self.expect("[y/N]")
        self.type("n")
        until = time.time() + 20
        while time.time() < until:
            if b"Daily Lotto" in self.seen[self.at:]:
                self.expect("[y/N]")
                self.type("n")
            if b"MAIN MENU >" in self.seen[self.at:]:
                self.expect("MAIN MENU >")
                return
            if select.select([self.p.stdout], [], [], 0.2)[0]:
                self.seen += os.read(self.p.stdout.fileno(), 4096)
        raise RuntimeError("no main menu; saw %r" % self.seen[-400:])

    def expect(self, text, timeout=20):
        until = time.time() + timeout
        while text.encode() not in self.seen[self.at:]:
            left = until - time.time()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                raise RuntimeError("never saw %r; saw %r" % (text, self.seen[-400:]))
            chunk = os.read(self.p.stdout.fileno(), 4096)
            if not chunk:
                raise RuntimeError("the door ended before %r; saw %r" % (text, self.seen[-400:]))
            self.seen += chunk
        self.at = self.seen.index(text.encode(), self.at) + len(text)

    def type(self, keys):
        try:
            self.p.stdin.write(keys.encode())
            self.p.stdin.flush()
        except BrokenPipeError:
            pass

    def end(self, timeout=60):
        until = time.time() + timeout
        while self.p.poll() is None and time.time() < until:
            if select.select([self.p.stdout], [], [], 0.2)[0]:
                chunk = os.read(self.p.stdout.fileno(), 4096)
                self.seen += chunk
                if b"< ENTER >" in chunk:
                    self.type("\r")
        code = self.p.wait(5)
        return code, self.p.stderr.read().decode(errors="replace")


def minutes(directory):
    with open(os.path.join(directory, "KAVRO.USR"), "rb") as f:
        r = f.read(61)
    return int.from_bytes(r[41:45], "little", signed=True)


def rc_lines(directory):
    try:
        with open(os.path.join(directory, "CALLERS.TMP"), "rb") as f:
            text = f.read().decode(errors="replace")
    except FileNotFoundError:
        return []
    return [line for line in text.splitlines() if "RC:" in line]


def brick_pid(volume):
    status = gluster("volume", "status", volume, "detail")
    m = re.search(r"^Pid\s*:\s*(\d+)", status, re.M)
    return int(m.group(1)) if m else None


def main():
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or not shutil.which("gluster"):
        sys.exit("needs root, /dev/fuse and GlusterFS")
    scratch = tempfile.mkdtemp(prefix="kavro-lease-")
    volume = "kavrolease%d" % os.getpid()
    host = socket.gethostname()
    a, b, brick = (os.path.join(scratch, n) for n in ("a", "b", "brick"))
    for d in (a, b, brick):
        os.makedirs(d)
    mounted, made = [], False
    started_glusterd = None
    try:
        if subprocess.run(["pgrep", "-x", "glusterd"], capture_output=True).returncode != 0:
            subprocess.run(["glusterd", "-p", os.path.join(scratch, "glusterd.pid")], check=True)
            started_glusterd = os.path.join(scratch, "glusterd.pid")
            for _ in range(100):
                if subprocess.run(["gluster", "--mode=script", "volume", "list"],
                                  capture_output=True).returncode == 0:
                    break
                time.sleep(0.1)
        gluster("volume", "create", volume, "%s:%s" % (host, brick), "force")
        made = True
        for key, value in SETTINGS:
            gluster("volume", "set", volume, key, value)
        gluster("volume", "start", volume)
        for m in (a, b):
            subprocess.run(["mount", "-t", "glusterfs", "-o", MOUNT, "127.0.0.1:/" + volume, m],
                           check=True)
            mounted.append(m)
        door_a, door_b = os.path.join(a, "door"), os.path.join(b, "door")
        os.makedirs(door_a)
        with open(os.path.join(door_a, "KAVRO.CFG"), "w") as f:
            f.write("PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n")
        with open(os.path.join(door_a, "KAVRO.USR"), "wb") as f:
            f.write(record("JOHN DOE", 20) + record("JANE ROE", 20))
        drop_a = door_file(door_a, "JOHN DOE", 1)
        time.sleep(1)
        drop_b = door_file(door_b, "JANE ROE", 2)

        first = Visit(door_a, drop_a)
        first.greeted()
        first.type("t")
        for wait_for, keys in (("(D)eposit or (W)ithdraw: ", "d"), ("Amount: ", "5\r"),
                               ("< ENTER >", "\r")):
            first.expect(wait_for)
            first.type(keys)
        first.expect("MAIN MENU >")
        print("visit 1 (node 1, mount A): deposited 5; account %d minutes" % minutes(door_a))

        pid = brick_pid(volume)
        os.kill(pid, signal.SIGKILL)
        killed = time.time()
        back = None
        while time.time() - killed < 90 and back is None:
            time.sleep(1)
            now = brick_pid(volume)
            if not now or now == pid:
                subprocess.run(["gluster", "--mode=script", "volume", "start", volume, "force"],
                               capture_output=True)
                continue
            try:  # the clients reconnect on their own
                os.listdir(door_b)
                os.listdir(door_a)
                back = time.time() - killed
            except OSError:
                pass
        print("brick killed and started again; both mounts answer again %.1f s after the kill"
              % back)

        def other_machine_visit(label):
            visit = Visit(door_b, drop_b, other_host="other-" + host)
            visit.greeted()
            visit.type("q")
            code, err = visit.end()
            print("%s: exit %d, %.1f s after the brick was killed; account of JOHN DOE %d minutes"
                  % (label, code, time.time() - killed, minutes(door_a)))
            return code

        other_machine_visit("visit 2 (node 2, mount B, another host name)")
        for line in rc_lines(door_a):
            print("   " + line)
        # Visit 1 waits at its menu: its lease's refresh finds the lock
        # gone within a few seconds; failing that, its next transaction.
        how = "waiting at its menu"
        try:
            code, err = first.end(timeout=10)
        except subprocess.TimeoutExpired:
            how = "asked to withdraw 2"
            first.type("t")
            first.expect("(D)eposit or (W)ithdraw: ", timeout=30)
            first.type("w")
            first.expect("Amount: ")
            first.type("2\r")
            code, err = first.end()
        print("visit 1, %s: exit %d, %.1f s after the brick was killed; account %d"
              % (how, code, time.time() - killed, minutes(door_a)))
        for line in err.splitlines():
            if line.strip():
                print("   stderr: " + line.strip()[:300])
        print("   journal of node 1 %s" % ("kept" if os.path.exists(os.path.join(door_a, "KVRJRNL.1"))
                                           else "gone"))
        while time.time() - killed < 62:
            time.sleep(1)
        other_machine_visit("visit 3 (node 2, mount B, another host name)")
        for line in rc_lines(door_a)[-8:]:
            print("   " + line)
        print("journal of node 1 %s; account of JOHN DOE %d minutes (started at 20)"
              % ("kept" if os.path.exists(os.path.join(door_a, "KVRJRNL.1")) else "gone",
                 minutes(door_a)))
    finally:
        for p in VISITS:
            if p.poll() is None:
                p.kill()
                p.wait()
        for m in mounted:
            if subprocess.run(["umount", m]).returncode != 0:
                subprocess.run(["umount", "-l", m])
        if made:
            subprocess.run(["gluster", "--mode=script", "volume", "stop", volume, "force"],
                           capture_output=True)
            subprocess.run(["gluster", "--mode=script", "volume", "delete", volume],
                           capture_output=True)
        if started_glusterd and os.path.exists(started_glusterd):
            with open(started_glusterd) as f:
                os.kill(int(f.read()), signal.SIGTERM)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
