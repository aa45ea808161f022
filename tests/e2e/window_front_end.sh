# The window front end on a virtual X display: the program opens its window, runs its menu to Exit and
# ends with code 0, and the driver prints the last text screen (the credit line) to stdout.
source "$(dirname "$0")/lib.bash"

command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 0; }

set +e
timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' \
  "$APPFORM" --display=window --speed=fast --keys='<Up><Enter><wait:0.5>q' >stdout.txt 2>stderr.txt
code=$?
set -e
expect_eq "$code" 0 "exit code after Exit (stderr: $(cat stderr.txt))"
expect_eq "$(head -n 1 stdout.txt)" "VyO appform - the application form of the Veylan Order" "credit line on stdout"
# With --display=window there is no falling back: no notice about a missing display.
grep -q 'no display' stderr.txt && fail "fell back from the window: $(cat stderr.txt)"

# No display at all: --display=window fails and says why.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$APPFORM" --display=window --speed=fast --keys='<Up><Enter>' \
  >/dev/null 2>nodisplay.txt
code=$?
set -e
[ "$code" -ne 0 ] || fail "--display=window without a display succeeded"
grep -q 'cannot open a window: .' nodisplay.txt || fail "no reason given: $(cat nodisplay.txt)"
echo "window front end: ok"
