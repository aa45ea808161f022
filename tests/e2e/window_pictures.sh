# The window makes its picture itself and only hands it to the screen: through the window's own surface
# (X11's way without a renderer named) and through SDL's OpenGL and software renderers the form's menu
# is the same, pixel for pixel, in a window resized as a window manager does; the 4:3 picture fills its
# height with black beside it.
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
source "$(dirname "$0")/lib.bash"

for tool in Xvfb xwd xwdtopnm pnmtopng pngtopnm xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

# shot NAME [VARIABLE=VALUE...]: the virtual display, the menu's window at 1200 x 700, as NAME.ppm. Run
# fast, the form has faded its menu in well before the shot, even built with the sanitizers.
shot() {
  local name=$1
  shift
  env "$@" timeout 60 bash "$scripts/window-screenshot" "$name.png" 1200x700 6 \
    "$APPFORM" --display=window --audio=none --speed=fast 2>"$name.stderr" ||
    fail "no shot of $name: $(cat "$name.stderr")"
  pngtopnm "$name.png" >"$name.ppm"
}
shot surface
shot opengl SDL_RENDER_DRIVER=opengl
shot software SDL_RENDER_DRIVER=software
cmp -s surface.ppm opengl.ppm || fail "the picture through OpenGL differs from the window's surface's"
cmp -s surface.ppm software.ppm || fail "the picture through the software renderer differs from the surface's"

# The window at the top left of the 1280 x 1024 display: the picture 933 x 700 from x = 133.
python3 - surface.ppm <<'PY' || fail "the picture is not where the window's 4:3 rectangle is"
import sys
data = open(sys.argv[1], "rb").read()
magic, width, height, depth, pixels = data.split(maxsplit=4)
width = int(width)
def row(y, x0, x1): return pixels[3 * (y * width + x0):3 * (y * width + x1)]
beside = all(not any(row(y, 0, 133)) and not any(row(y, 1066, 1200)) for y in range(700))
inside = sum(any(row(y, 133, 1066)) for y in range(700))
sys.exit(0 if beside and inside > 600 else 1)
PY
echo "window pictures: ok"
