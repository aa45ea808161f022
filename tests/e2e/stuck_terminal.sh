# A terminal that stops reading (flow control, a stuck multiplexer) must not keep an end signal from
# ending the program: SIGTERM ends it through its exit chain within half a second, with the terminal's
# modes put back. The program draws its menu into a pseudo-terminal that nobody reads.
source "$(dirname "$0")/lib.bash"

python3 - "$APPFORM" >result.txt 2>&1 <<'PY' || fail "$(cat result.txt)"
import fcntl, os, pty, signal, struct, sys, termios, time

master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 55, 100, 0, 0))
before = termios.tcgetattr(slave)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1):
        os.dup2(slave, fd)
    errors = os.open("stderr.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(errors, 2)
    os.environ["TERM"] = "xterm-256color"
    os.execv(sys.argv[1], [sys.argv[1], "--display=terminal", "--speed=fast", "--audio=none"])
time.sleep(2)  # the menu fills the terminal's buffers long before this: the program waits on a write
os.kill(pid, signal.SIGTERM)
sent = time.monotonic()
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    if time.monotonic() - sent > 5:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.exit("the program did not end within 5 s of SIGTERM")
    time.sleep(0.01)
took = time.monotonic() - sent
after = termios.tcgetattr(slave)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 143:
    sys.exit("status %r, not exit 143" % status)
limit = 3 if os.environ.get("VYO_SANITIZED") else 0.5
if took > limit:
    sys.exit("ended %.2f s after SIGTERM" % took)
if after[3] != before[3]:
    sys.exit("the terminal's local modes were not put back")
print("ended %.2f s after SIGTERM" % took)
PY
echo "stuck terminal: $(cat result.txt)"
