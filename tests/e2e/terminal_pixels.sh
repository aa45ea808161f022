# The terminal's pixels in a pseudo-terminal that answers as kitty or as a sixel terminal would: the
# intro sends its frames as kitty images (read back here: a frame of the intro exactly, blown up by
# whole factors) or sixel, re-scales on a resize, and every way out (the end, SIGTERM, Ctrl-C typed,
# SIGQUIT, Ctrl-Z and fg) gives the terminal back as it was: its modes, the kitty image deleted, a sixel
# picture cleared, nothing written after the restore. A text screen is drawn in pixels when a protocol
# is chosen by hand, and stays as characters at the end.
source "$(dirname "$0")/lib.bash"
command -v pngtopnm >/dev/null || { echo "SKIP: pngtopnm is not installed"; exit 0; }

PYTHONPATH="$e2e_dir" python3 - "$ADINTRO" "$APPFORM" "$ADINTRO_FRAME" >result.txt 2>&1 <<'PY' || fail "$(cat result.txt)"
import fcntl, os, pty, re, resource, select, signal, struct, subprocess, sys, termios, time
from pictures import KITTY_TRANSMIT as TRANSMIT, intro_frame as frame_of, kitty_deleted_after_last, kitty_image

adintro, appform, adintro_frame = sys.argv[1:4]
slow = 10 if os.environ.get("VYO_SANITIZED") else 1
KITTY = b"\x1b_Gi=31;OK\x1b\\\x1b[?62;c"
SIXEL = b"\x1b[?62;4c"

def size(fd, rows, columns):  # 8 x 16 pixels a cell
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, columns * 8, rows * 16))

def run(name, args, answers, steps, status_expected, on_stop=None):
    """Runs the program in a pseudo-terminal of 40 x 12 cells that answers the questions with `answers`;
    steps are (condition on the output so far, action) in turn. Returns the output."""
    master, slave = pty.openpty()
    size(slave, 12, 40)
    before = termios.tcgetattr(slave)
    # A shell of our own between: the program in a process group of its own in the foreground, as a
    # shell runs a job (a group nobody in the session waits for would not be stopped by Ctrl-Z). It says
    # on a pipe when the program stops ("S", continued when we write to it) and how it ended.
    report, reported = os.pipe()
    resume, resumed = os.pipe()
    shell = os.fork()
    if shell == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        pid = os.fork()
        if pid == 0:
            os.setpgid(0, 0)
            for fd in (0, 1):
                os.dup2(slave, fd)
            os.dup2(os.open(name + ".stderr", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 2)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "STY", "ZELLIJ")}
            env["TERM"] = "xterm-256color"
            os.execve(args[0], args, env)
        os.setpgid(pid, pid)
        os.write(reported, b"P%d\n" % pid)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(slave, pid)
        while True:
            _, s = os.waitpid(pid, os.WUNTRACED)
            if os.WIFSTOPPED(s):
                os.write(reported, b"S%d\n" % pid)
                os.read(resume, 1)
                os.tcsetpgrp(slave, pid)
                os.kill(pid, signal.SIGCONT)
                continue
            code = os.WEXITSTATUS(s) if os.WIFEXITED(s) else 128 + os.WTERMSIG(s)
            os.write(reported, b"E%d %d\n" % (pid, code))
            os._exit(0)
    os.close(reported)
    pid = int(os.read(report, 64).split()[0][1:])  # "P" and the program's process
    out = bytearray()
    answered = False
    steps = list(steps)
    deadline = time.monotonic() + 60 * slow
    code = None
    while code is None:
        if time.monotonic() > deadline:
            os.kill(shell, signal.SIGKILL)
            os.kill(pid, signal.SIGKILL)
            sys.exit(name + ": did not end within 60 s")
        ready, _, _ = select.select([master, report], [], [], 0.01)
        if master in ready:
            try:
                out += os.read(master, 1 << 20)
            except OSError:
                pass
        if report in ready:
            for line in os.read(report, 256).splitlines():
                if line.startswith(b"S"):
                    on_stop(pid, master, slave, before, out)
                    os.write(resumed, b"c")
                else:
                    code = int(line.split()[1])
        if not answered and b"\x1b[c" in out:
            os.write(master, answers)
            answered = True
        if steps and steps[0][0](out):
            steps.pop(0)[1](pid, master, slave, before, out)
    os.waitpid(shell, 0)
    while select.select([master], [], [], 0.1)[0]:
        try:
            chunk = os.read(master, 1 << 20)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    if code != status_expected:
        sys.exit("%s: exit %d, not %d (%s)" % (name, code, status_expected, open(name + ".stderr").read()))
    if termios.tcgetattr(slave) != before:
        sys.exit(name + ": the terminal's modes were not put back")
    if not out.endswith(b"\x1b[J"):
        sys.exit(name + ": bytes after the restore: %r" % bytes(out[-80:]))
    for fd in (master, slave, report, resume, resumed):
        os.close(fd)
    return bytes(out)

def images(out, after=0):
    return out.count(TRANSMIT, after)

def kitty_gone(name, out):
    if not kitty_deleted_after_last(out):
        sys.exit(name + ": the kitty images were not deleted after the last one")

def intro_frame(k):
    return frame_of(adintro_frame, k)

def signal_after(n, sig):
    return (lambda out: images(out) >= n, lambda pid, *rest: os.kill(pid, sig))

def type_after(n, byte):
    return (lambda out: images(out) >= n, lambda pid, master, *rest: os.write(master, byte))

# The end of the intro by a key: its sixth image is a frame of the loop, exactly.
out = run("end", [adintro, "--display=terminal", "--audio=none", "--keys=<wait:2>x"], KITTY, [], 0)
kitty_gone("end", out)
starts = [m.start() for m in re.finditer(re.escape(TRANSMIT), out)]
if len(starts) < 10:
    sys.exit("end: %d kitty images" % len(starts))
keys, pixels = kitty_image(out, starts[5])
# 320 x 192 pixels of cells: a 4:3 area of 256 x 192 is 32 x 12 cells, over which the raster goes as it is.
want = {b"s": b"320", b"v": b"200", b"c": b"32", b"r": b"12", b"f": b"24", b"q": b"2", b"C": b"1"}
if any(keys.get(k) != v for k, v in want.items()):
    sys.exit("end: the image's keys %r" % keys)
if not any(pixels == intro_frame(k) for k in range(0, 150)):
    sys.exit("end: the sixth image is none of the loop's first 150 frames")

# Without a key script the intro zooms on until the signal: were an answer typed, it would have ended.
out = run("sigterm", [adintro, "--display=terminal", "--audio=none"], KITTY, [signal_after(3, signal.SIGTERM)], 143)
kitty_gone("sigterm", out)
# Ctrl-C is Ctrl-Break, which the intro takes as the key that ends its zoom.
for name, step, code in (("ctrl-c", type_after(3, b"\x03"), 0), ("sigquit", signal_after(3, signal.SIGQUIT), 128 + 3)):
    kitty_gone(name, run(name, [adintro, "--display=terminal", "--audio=none"], KITTY, [step], code))

# Ctrl-Z: stopped with the terminal given back and the image deleted; fg clears and sends it anew.
stop_at = None
def stopped(pid, master, slave, before, out):
    global stop_at
    while select.select([master], [], [], 0.1)[0]:
        out += os.read(master, 1 << 20)
    if termios.tcgetattr(slave) != before:
        sys.exit("ctrl-z: the terminal's modes were not put back while stopped")
    kitty_gone("ctrl-z", out)
    stop_at = len(out)
    os.kill(pid, signal.SIGCONT)
out = run("ctrl-z", [adintro, "--display=terminal", "--audio=none"], KITTY,
          [type_after(3, b"\x1a"),
           (lambda out: stop_at is not None and images(out, stop_at) >= 2,
            lambda pid, *rest: os.kill(pid, signal.SIGTERM))], 143, stopped)
if b"\x1b[2J" not in out[stop_at:out.find(TRANSMIT, stop_at)]:
    sys.exit("ctrl-z: fg did not clear the screen before the picture")
kitty_gone("ctrl-z", out)

# A resize to 80 x 25 cells (640 x 400 pixels): 67 x 25 cells over which the raster goes blown up 1 x 2.
resized_at = None
def resize(pid, master, slave, before, out):
    global resized_at
    resized_at = len(out)
    size(slave, 25, 80)
    os.kill(pid, signal.SIGWINCH)
out = run("resize", [adintro, "--display=terminal", "--audio=none"], KITTY,
          [(lambda out: images(out) >= 3, resize),
           (lambda out: resized_at is not None and images(out, resized_at) >= 2, lambda pid, *rest: os.kill(pid, signal.SIGTERM))], 143)
keys, _ = kitty_image(out, out.index(TRANSMIT, resized_at))
if (keys[b"c"], keys[b"r"], keys[b"s"], keys[b"v"]) != (b"67", b"25", b"320", b"400"):
    sys.exit("resize: the image after it has the keys %r" % keys)

# Sixel: the picture cleared, by the last screen drawn in characters (SIGTERM's way through the exit
# chain) or by the restore (SIGQUIT's, on the spot).
SIXEL_IMAGE = b"\x1bP0;1;0q"
for name, sig, code in (("sixel sigterm", signal.SIGTERM, 143), ("sixel sigquit", signal.SIGQUIT, 128 + 3)):
    out = run(name, [adintro, "--display=terminal", "--audio=none"], SIXEL,
              [(lambda out: out.count(SIXEL_IMAGE) >= 3, lambda pid, *rest, sig=sig: os.kill(pid, sig))], code)
    after = out[out.rfind(SIXEL_IMAGE):]
    if b"\x1b[2J" not in after and b"\x1b[1;1H\x1b[J" not in after:
        sys.exit(name + ": the sixel picture was not cleared")

# The form with kitty chosen by hand: its text screens as images of 720 dots across, its last screen
# left as characters.
out = run("form", [appform, "--display=terminal", "--speed=fast", "--audio=none", "--terminal-graphics=kitty",
                   "--keys=<Down><Down><Down><Enter>"], b"\x1b[?62;c", [], 0)
start = out.find(TRANSMIT)
if start < 0 or kitty_image(out, start)[0][b"s"] != b"720":
    sys.exit("form: no text screen sent as a kitty image")
kitty_gone("form", out)
if b"VyO appform" not in out[out.rfind(TRANSMIT):]:
    sys.exit("form: the last screen was not left as characters")
print("ok")
PY
echo "terminal pixels: $(cat result.txt)"
