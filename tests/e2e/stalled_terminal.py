#!/usr/bin/env python3
"""The demo on a pseudo-terminal that stops reading its output in the middle
of the show, as a busy terminal or one scrolled back does; then Escape, or
SIGTERM, SIGINT or SIGHUP. The program must end soon, by the right way, and
the terminal, once it reads again, must find the alternate screen left and
the cursor shown after the last frame.

usage: stalled_terminal.py <paintitwarm> <data folder>

The four cases run side by side, each on a pseudo-terminal of its own, 80x50,
that this script reads: every byte the program wrote is kept and checked."""

import fcntl
import os
import shutil
import signal
import struct
import sys
import tempfile
import termios
import threading
import time

CASES = [("Escape", None), ("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP)]
# The tip and the countdown write little; the show's 24-bit frames fill a
# terminal's buffer in a few frames. Reading stops past this much.
SHOW_BYTES = 300_000
STALL_S = 2.0
# The program ends within about a second; the rest is slack for a loaded machine.
END_S = 5.0


def spawn(program, folder):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            os.close(slave)
            os.chdir(folder)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "xterm-256color",
                   "COLORTERM": "truecolor", "LC_ALL": "C.UTF-8", "SDL_AUDIODRIVER": "dummy"}
            os.execve(program, [program], env)
        finally:
            os._exit(127)
    # The slave stays open here too, so that what the program left queued
    # can still be read once it is gone.
    os.set_blocking(master, False)
    return master, slave, pid


def read_some(master, into, wait_s):
    """Reads what is there, waiting up to wait_s for the first bytes."""
    end = time.monotonic() + wait_s
    while True:
        try:
            chunk = os.read(master, 65536)
        except BlockingIOError:
            chunk = None
        except OSError:
            return False
        if chunk:
            into.extend(chunk)
            continue
        if time.monotonic() >= end:
            return True
        time.sleep(0.01)


def run_case(name, sig, program, folder, failures):
    master, slave, pid = spawn(program, folder)
    data = bytearray()
    status = None
    try:
        start = time.monotonic()
        while len(data) < SHOW_BYTES:
            if time.monotonic() - start > 40:
                failures.append(f"{name}: the show did not start ({len(data)} bytes in 40 s)")
                return
            read_some(master, data, 0.05)
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                failures.append(f"{name}: the program ended before the stall")
                return
        # The terminal stops reading; the program soon has a frame it cannot write.
        time.sleep(STALL_S)
        if sig is None:
            os.write(master, b"\x1b")
        else:
            os.kill(pid, sig)
        asked = time.monotonic()
        while time.monotonic() - asked < END_S:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            time.sleep(0.02)
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            failures.append(f"{name}: still running {END_S} s after it was asked to end")
            return
        # The terminal reads again.
        read_some(master, data, 0.2)
    finally:
        if status is None:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except OSError:
                pass
        os.close(master)
        os.close(slave)
    if sig is None:
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            failures.append(f"{name}: status {status:#x}, not exit 0")
    elif not os.WIFSIGNALED(status) or os.WTERMSIG(status) != sig:
        failures.append(f"{name}: status {status:#x}, not ended by the signal")
    entered = data.rfind(b"\x1b[?1049h")
    if entered < 0:
        failures.append(f"{name}: never entered the alternate screen")
        return
    after = bytes(data[entered:])
    if b"\x1b[?1049l" not in after:
        failures.append(f"{name}: the alternate screen was not left ({len(after)} bytes after entering it, "
                        f"ending {after[-40:]!r})")
    if after.rfind(b"\x1b[?25h") < after.rfind(b"\x1b[?25l") or b"\x1b[?25h" not in after:
        failures.append(f"{name}: the cursor was left hidden")


def main():
    program, data = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="pw-stalled.")
    try:
        os.mkdir(os.path.join(folder, "data"))
        for name in ("music.ogg", "font.bmp", "1.bmp"):
            shutil.copy(os.path.join(data, name), os.path.join(folder, "data"))
        failures = []
        threads = [threading.Thread(target=run_case, args=(name, sig, program, folder, failures))
                   for name, sig in CASES]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("PASS: Escape, SIGTERM, SIGINT and SIGHUP on a stalled terminal all restored it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
