# The intro in a real kitty on a virtual X display (its OpenGL from Mesa's software rasteriser), chosen
# by asking the terminal: the images it sent (logged by script(1) between kitty and the intro) are
# frames of the intro exactly, blown up by whole factors; kitty shows a picture in pixels on the
# display; the image is deleted after the last one; the recording made meanwhile is the one a run
# without a screen makes; and the terminal is given back as it was, with nothing left for the shell.
source "$(dirname "$0")/lib.bash"
for tool in kitty Xvfb script xwd xwdtopnm pamdepth pngtopnm python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/../../scripts/xvfb.bash"
start_xvfb "$work"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

cat >pane.sh <<SCRIPT
cd "$work"
stty -a >stty-before.txt
# script(1) gives the intro a terminal of the window's size: once the window has one.
for _ in \$(seq 100); do [ "\$(stty size)" != "0 0" ] && break; sleep 0.05; done
script -q -f -e -c "\$ADINTRO --display=terminal --audio=none --record=terminal.wav --keys='<wait:6>x' 2>stderr.txt" \
  log.bin
echo \$? >exit.txt
stty -a >stty-after.txt
stty -icanon min 0 time 5
dd bs=4096 count=1 of=leftover.bin 2>/dev/null
SCRIPT
DISPLAY=":$display" kitty --config NONE -o initial_window_width=1000 -o initial_window_height=700 \
  -o remember_window_size=no env ADINTRO="$ADINTRO" bash "$work/pane.sh" >kitty.txt 2>&1 &
kitty=$!

# Looks at the display while the intro zooms: kitty draws with a software rasteriser, and some looks
# come between its frames.
for _ in $(seq 600); do
  [ -e log.bin ] && [ "$(grep -ao $'\e_Ga=T,' log.bin | wc -l)" -ge 10 ] && break
  kill -0 "$kitty" 2>/dev/null || break
  sleep 0.1
done
for look in $(seq 12); do
  kill -0 "$kitty" 2>/dev/null || break
  DISPLAY=":$display" xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 >"display-$look.ppm" ||
    fail "no look at the display"
  sleep 0.25
done

for _ in $(seq 1800); do kill -0 "$kitty" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kitty" 2>/dev/null && { kill "$kitty"; fail "kitty did not end within 180 s"; }
[ -s exit.txt ] || fail "the intro did not run in kitty: $(cat kitty.txt)"
expect_eq "$(cat exit.txt)" 0 "exit code (stderr: $(cat stderr.txt))"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
cmp -s stty-before.txt stty-after.txt || fail "the terminal's modes changed: $(diff stty-before.txt stty-after.txt)"
[ ! -s leftover.bin ] || fail "left over for the shell: $(od -c leftover.bin | head -n 3)"

"$ADINTRO" --display=none --record=none.wav --keys='<wait:6>x' >/dev/null
cmp -s terminal.wav none.wav || fail "the recording in kitty differs from the one without a screen"

python3 - log.bin "$ADINTRO_FRAME" display-*.ppm >result.txt 2>&1 <<'PY' || fail "$(cat result.txt)"
import base64, re, subprocess, sys

log = open(sys.argv[1], "rb").read()
TRANSMIT, DELETE = b"\x1b_Ga=T,", b"\x1b_Ga=d,d=I,i=5667151,q=2\x1b\\"
starts = [m.start() for m in re.finditer(re.escape(TRANSMIT), log)]
if len(starts) < 10:
    sys.exit("%d kitty images sent" % len(starts))
if DELETE not in log[starts[-1]:]:
    sys.exit("the kitty image was not deleted after the last one")

def image(at):
    keys, data, more = None, b"", True
    while more:
        end = log.index(b"\x1b\\", at)
        control, _, chunk = log[at + 3:end].partition(b";")
        pairs = dict(p.split(b"=") for p in control.split(b","))
        keys = keys or pairs
        more = pairs.get(b"m") == b"1"
        data += chunk
        at = end + 2
    return keys, base64.b64decode(data)

keys, pixels = image(starts[5])
width, height = int(keys[b"s"]), int(keys[b"v"])
if width % 320 or height % 200 or len(pixels) != 3 * width * height:
    sys.exit("the sixth image is %d x %d with %d bytes" % (width, height, len(pixels)))
fx, fy = width // 320, height // 200
raster = b"".join(pixels[3 * ((y * fy) * width + x * fx):][:3] for y in range(200) for x in range(320))

def frame(k):
    subprocess.run([sys.argv[2], str(k), "frame.png"], check=True, stdout=subprocess.DEVNULL)
    return subprocess.run(["pngtopnm", "frame.png"], check=True, capture_output=True).stdout.split(maxsplit=4)[4]

match = next((k for k in range(150) if raster == frame(k)), None)
if match is None:
    sys.exit("the sixth image is none of the loop's first 150 frames")

# On the display, in one of the looks: a picture of the intro's size in pixels, in many of its colours.
def look(path):
    _, w, h, _, data = open(path, "rb").read().split(maxsplit=4)
    w, h = int(w), int(h)
    lit = [(i % w, i // w) for i in range(w * h) if data[3 * i:3 * i + 3] != b"\0\0\0"]
    if not lit:
        return 0, 0, 0
    xs, ys = [p[0] for p in lit], [p[1] for p in lit]
    colours = {data[3 * (y * w + x):3 * (y * w + x) + 3] for x, y in lit}
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1, len(colours)

looks = [look(path) for path in sys.argv[3:]]
shown = max(looks, default=(0, 0, 0))
if shown[0] < 640 or shown[1] < 400 or shown[2] < 16:
    sys.exit("the display shows at best %d x %d in %d colours (%d looks)" % (shown + (len(looks),)))
print("%d images, the sixth %d x %d (%d x %d) the loop's frame %d; on the display %d x %d in %d colours"
      % ((len(starts), width, height, fx, fy, match) + shown))
PY
echo "terminal kitty: $(cat result.txt)"
