# The intro in xterm as a VT340 (sixel, 256 colour registers) on a virtual X display, chosen by asking
# the terminal: an image it sent decodes to a frame of the intro as adintro_frame makes it (at least
# 320 x 200, its colours within 1 %), the recording made meanwhile is the one a run without a screen
# makes, the picture in pixels is cleared for the end picture, and the terminal is given back as it
# was with nothing left over for the shell.
source "$(dirname "$0")/lib.bash"
for tool in xterm Xvfb pngtopnm python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/../../scripts/xvfb.bash"
start_xvfb "$work"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

write_terminal_pane '"$ADINTRO" --display=terminal --audio=none --record=terminal.wav --keys="<wait:3>x" 2>stderr.txt'
DISPLAY=":$display" xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
  -xrm 'XTerm*maxGraphicSize: 2000x2000' -geometry 100x40 -l -lf "$work/log.bin" \
  -e env ADINTRO="$ADINTRO" bash "$work/pane.sh" 2>xterm.txt &
xterm=$!
await_end "$xterm" xterm
expect_terminal_given_back xterm xterm.txt

"$ADINTRO" --display=none --record=none.wav --keys='<wait:3>x' >/dev/null
cmp -s terminal.wav none.wav || fail "the recording in xterm differs from the one without a screen"

PYTHONPATH="$e2e_dir" python3 - log.bin "$ADINTRO_FRAME" >result.txt 2>&1 <<'PY' || fail "$(cat result.txt)"
import re, sys
from pictures import intro_frame

log = open(sys.argv[1], "rb").read()
images = [m.group(1) for m in re.finditer(rb"\x1bP0;1;0q(.*?)\x1b\\", log, re.S)]
if len(images) < 10:
    sys.exit("%d sixel images sent" % len(images))
# After the last image the screen is cleared for the end picture's cells.
if b"\x1b[2J" not in log[log.rfind(b"\x1bP0;1;0q"):]:
    sys.exit("the last picture in pixels was not cleared")

def decode(body):
    registers, dots = {}, {}
    x = y = colour = 0
    for m in re.finditer(rb'"(\d+);(\d+);(\d+);(\d+)|#(\d+)(?:;2;(\d+);(\d+);(\d+))?|!(\d+)([?-~])|([?-~])|(\$)|(-)', body):
        if m.group(5):
            colour = int(m.group(5))
            if m.group(6):
                registers[colour] = tuple(int(m.group(k)) for k in (6, 7, 8))
        elif m.group(10) or m.group(11):
            count, c = (int(m.group(9)), m.group(10)) if m.group(10) else (1, m.group(11))
            bits = c[0] - 63
            for _ in range(count):
                for k in range(6):
                    if bits >> k & 1:
                        dots[(x, y + k)] = colour
                x += 1
        elif m.group(12):
            x = 0
        elif m.group(13):
            x, y = 0, y + 6
    return registers, dots

# The sixth image: the zoom has begun, and frames from its start are few to search.
registers, dots = decode(images[5])
xs = [p[0] for p in dots]
ys = [p[1] for p in dots]
left, top, width, height = min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
if width < 320 or height < 200 or len(dots) != width * height:
    sys.exit("the picture is %d x %d with %d dots painted" % (width, height, len(dots)))
# Each of the raster's pixels at the centre of its dot.
picture = []
for sy in range(200):
    for sx in range(320):
        r = registers[dots[(left + (2 * sx + 1) * width // 640, top + (2 * sy + 1) * height // 400)]]
        picture.append(tuple(p * 255 / 100 for p in r))

for k in range(0, 150):
    frame = intro_frame(sys.argv[2], k)
    expected = [tuple(frame[i:i + 3]) for i in range(0, len(frame), 3)]
    if all(abs(a - b) <= 2.55 for p, q in zip(picture, expected) for a, b in zip(p, q)):
        print("%d images; the sixth, %d x %d, is the loop's frame %d" % (len(images), width, height, k))
        sys.exit(0)
sys.exit("the sixth image is none of the loop's first 150 frames")
PY
echo "terminal sixel: $(cat result.txt)"
