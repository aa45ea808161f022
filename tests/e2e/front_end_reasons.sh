# Why a front end cannot be had, in one line each: DISPLAY unset, an X server that does not answer,
# TERM unset, empty, dumb or unknown, stdout not a terminal. And nothing about a key script when none
# was given.
source "$(dirname "$0")/lib.bash"

said() { # the program's stderr for these options, run in a pseudo-terminal of 100 x 60
  script -qec "stty cols 100 rows 60; \"$APPFORM\" --audio=none --speed=fast --keys='<Up><Enter>' $* 2>'$work/err.txt'" \
    /dev/null </dev/null >/dev/null
  cat "$work/err.txt"
}
command -v script >/dev/null || { echo "SKIP: script (util-linux) is not installed"; exit 0; }

expect_eq "$(env -u DISPLAY "$APPFORM" --display=window --audio=none 2>&1 >/dev/null)" \
  "appform: cannot open a window: DISPLAY is not set" "DISPLAY unset"
[ -e /tmp/.X11-unix/X987 ] || expect_eq "$(DISPLAY=:987 "$APPFORM" --display=window --audio=none 2>&1 >/dev/null)" \
  "appform: cannot open a window: the X server at DISPLAY=:987 does not answer" "no X server"
expect_eq "$(env -u TERM bash -c "work='$work' APPFORM='$APPFORM'; $(declare -f said); said --display=terminal")" \
  "appform: cannot use the terminal: TERM is not set" "TERM unset"
expect_eq "$(TERM= said --display=terminal)" "appform: cannot use the terminal: TERM is empty" "TERM empty"
expect_eq "$(TERM=dumb said --display=terminal)" \
  "appform: cannot use the terminal: TERM=dumb cannot place the cursor or show colours" "TERM=dumb"
expect_eq "$(TERM=no-such-terminal said --display=terminal)" \
  "appform: cannot use the terminal: TERM=no-such-terminal is a terminal type this system does not know (no terminfo entry)" \
  "TERM unknown"
expect_eq "$(TERM=xterm said --display=terminal '>/dev/null')" \
  "appform: cannot use the terminal: standard output is not a terminal" "stdout not a terminal"
# Automatic choice, nothing to show on: both reasons, and no word about a key script.
out=$(env -u DISPLAY "$APPFORM" --audio=none </dev/null 2>&1 >/dev/null || true)
expect_eq "$out" "appform: no window: DISPLAY is not set
appform: no terminal: standard input is not a terminal; running without a screen" "automatic, no screen"
echo "front end reasons: ok"
