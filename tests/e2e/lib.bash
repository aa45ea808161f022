# Shared by the end-to-end scripts: a scratch directory and small checks that say what failed.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# frames WAV: the samples of a 16-bit mono recording, after its 44-byte header.
frames() { echo $(( ($(stat -c %s "$1") - 44) / 2 )); }

# A tmux server of the script's own (tmux_ talks to it), killed at the end with the scratch directory.
tmux_server() {
  command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
  socket="$1-$$"
  trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
}
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
# tmux_finished SECONDS: waits that long at most for the pane's script to signal "finished".
tmux_finished() { timeout "$1" tmux -L "$socket" -f /dev/null wait-for finished; }
# tmux_capture_until SESSION FILE PATTERN: the pane's text in FILE once it holds PATTERN (grep's), or
# as it stands after 10 s; its status says which.
tmux_capture_until() {
  for _ in $(seq 100); do
    tmux_ capture-pane -p -t "$1" >"$2"
    grep -q "$3" "$2" && return 0
    sleep 0.1
  done
  return 1
}

# For a script that drives a shell in the tmux session "e2e": the pane's text, waiting for it (or, with
# !, for it to go), waiting for a file, and typing a line.
screen() { tmux_ capture-pane -p -t e2e; }
# Waits up to 5 s for the pane to show (or, with !, no longer show) a text.
await() {
  for _ in $(seq 100); do
    if [ "$1" = '!' ]; then screen | grep -q "$2" || return 0; else screen | grep -q "$1" && return 0; fi
    sleep 0.05
  done
  fail "waited for ${*}: $(screen)"
}
await_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
  fail "no $1"
}
type_line() { tmux_ send-keys -t e2e -l "$1"; tmux_ send-keys -t e2e Enter; }
