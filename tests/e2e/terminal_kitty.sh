# The intro in a real kitty on a virtual X display (its OpenGL from Mesa's software rasteriser), chosen
# by asking the terminal: the images it sent (logged by script(1) between kitty and the intro) are
# frames of the intro exactly, blown up by whole factors; kitty shows a picture in pixels on the
# display, in nearly every look at it (no flicker between frames); the images are deleted after the
# last one; the recording made meanwhile is the one a run without a screen makes; and the terminal is
# given back as it was, with nothing left for the shell.
source "$(dirname "$0")/lib.bash"
for tool in kitty Xvfb script xwd xwdtopnm pamdepth pngtopnm python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/../../scripts/xvfb.bash"
start_xvfb "$work"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

# script(1) gives the intro a terminal of the window's size: once the window has one.
write_terminal_pane 'for _ in $(seq 100); do [ "$(stty size)" != "0 0" ] && break; sleep 0.05; done
script -q -f -e -c "$ADINTRO --display=terminal --audio=none --record=terminal.wav --keys=\"<wait:6>x\" 2>stderr.txt" log.bin'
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

await_end "$kitty" kitty
expect_terminal_given_back kitty kitty.txt

"$ADINTRO" --display=none --record=none.wav --keys='<wait:6>x' >/dev/null
cmp -s terminal.wav none.wav || fail "the recording in kitty differs from the one without a screen"

PYTHONPATH="$e2e_dir" python3 - log.bin "$ADINTRO_FRAME" display-*.ppm >result.txt 2>&1 <<'PY' || fail "$(cat result.txt)"
import sys
from pictures import intro_frame, kitty_deleted_after_last, kitty_image, kitty_starts

log = open(sys.argv[1], "rb").read()
starts = kitty_starts(log)
if len(starts) < 10:
    sys.exit("%d kitty images sent" % len(starts))
if not kitty_deleted_after_last(log):
    sys.exit("the kitty image was not deleted after the last one")

keys, pixels = kitty_image(log, starts[5])
width, height = int(keys[b"s"]), int(keys[b"v"])
if width % 320 or height % 200 or len(pixels) != 3 * width * height:
    sys.exit("the sixth image is %d x %d with %d bytes" % (width, height, len(pixels)))
fx, fy = width // 320, height // 200
raster = b"".join(pixels[3 * ((y * fy) * width + x * fx):][:3] for y in range(200) for x in range(320))

match = next((k for k in range(150) if raster == intro_frame(sys.argv[2], k)), None)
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

# And in most of them: a picture replaced by the next stays on the screen until that one is in (kitty
# takes an image away as soon as another of its number begins to arrive, which made it flicker).
looks = [look(path) for path in sys.argv[3:]]
pictures = [l for l in looks if l[0] >= 640 and l[1] >= 400 and l[2] >= 16]
if len(looks) < 8 or 4 * len(pictures) < 3 * len(looks):
    sys.exit("%d of %d looks at the display show the picture (at best %d x %d in %d colours)"
             % ((len(pictures), len(looks)) + max(looks, default=(0, 0, 0))))
shown = max(pictures)
print("%d images, the sixth %d x %d (%d x %d) the loop's frame %d; %d of %d looks at the display show it, %d x %d in %d colours"
      % ((len(starts), width, height, fx, fy, match, len(pictures), len(looks)) + shown))
PY
echo "terminal kitty: $(cat result.txt)"
