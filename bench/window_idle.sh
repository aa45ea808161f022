#!/usr/bin/env bash
# The CPU share of a program showing itself in a window on a virtual X display (Xvfb): the menu of
# appform waiting for a key, and the intro zooming at 70 frames a second, each shown the window's own
# way (on X11 through the window's surface) and through SDL's software renderer (SDL_RENDER_DRIVER).
# The share is the process's user and system time (from /proc/PID/stat) over a stretch of wall time,
# taken after the program has settled; its main thread's share is given beside it (the rest is SDL's,
# the X client's and a GL driver's threads).
#   bench/window_idle.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [SECONDS]}
seconds=${2:-10}
settle=3
appform=$build/apps/appform/appform
adintro=$build/apps/adintro/adintro
for tool in Xvfb "$appform" "$adintro"; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not there" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../scripts/xvfb.bash"
start_xvfb "$work"

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of /proc/PID[/task/TID]/stat, in clock ticks (fields 14 and 15; the name in field 2
# is in parentheses and has no spaces here).
cpu_ticks() { awk '{ print $14 + $15 }' "$1"; }

# measure LABEL RENDERER PROGRAM ARGS...: starts it, lets it settle, samples its CPU time.
measure() {
  local label=$1 renderer=$2
  shift 2
  if [ "$renderer" = default ]; then
    env DISPLAY=":$display" "$@" >/dev/null 2>"$work/stderr" &
  else
    env DISPLAY=":$display" SDL_RENDER_DRIVER="$renderer" "$@" >/dev/null 2>"$work/stderr" &
  fi
  program=$!
  sleep "$settle"
  kill -0 "$program" 2>/dev/null || { echo "$0: $label ended early: $(cat "$work/stderr")" >&2; exit 1; }
  local t0 m0 w0 t1 m1 w1
  t0=$(cpu_ticks "/proc/$program/stat")
  m0=$(cpu_ticks "/proc/$program/task/$program/stat")
  w0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(cpu_ticks "/proc/$program/stat")
  m1=$(cpu_ticks "/proc/$program/task/$program/stat")
  w1=$(date +%s.%N)
  kill "$program"
  wait "$program" 2>/dev/null || true
  program=
  awk -v l="$label" -v r="$renderer" -v t=$((t1 - t0)) -v m=$((m1 - m0)) -v w0="$w0" -v w1="$w1" \
    -v hz="$ticks_per_second" \
    'BEGIN { w = w1 - w0; printf "%-22s %-9s %5.1f %% of a core (main thread %5.1f %%) over %.1f s\n",
             l, r, 100 * t / hz / w, 100 * m / hz / w, w }'
}

for renderer in default software; do
  measure "appform menu waiting" "$renderer" "$appform" --display=window --audio=none
  measure "adintro zooming" "$renderer" "$adintro" --display=window --audio=none
done
