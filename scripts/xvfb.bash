# Sourced by the scripts that run a program on a virtual X display. start_xvfb WORK starts Xvfb
# (1280 x 1024, 24-bit) on a display number nobody uses, leaves the number in $display and the server's
# process in $xvfb (for the caller's cleanup to end), keeps its log in WORK/xvfb.log, and returns once
# the display takes connections; it ends the script with a message when the server does not come up.
# The server picks the number itself (-displayfd), so that scripts started together never share one.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display.txt" >"$1/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    display=$(cat "$1/display.txt")
    [ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ] && return 0
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  echo "$0: Xvfb did not start: $(cat "$1/xvfb.log")" >&2
  exit 1
}
