# Shared by the end-to-end scripts: a scratch directory and small checks that say what failed.
set -euo pipefail
# Where these scripts are (pictures.py, for the Python they run, is beside them).
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# await_end PID NAME: waits up to 180 s for a terminal emulator's process to end, then ends it and fails.
await_end() {
  for _ in $(seq 1800); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill "$1"
  fail "$2 did not end within 180 s"
}

# write_terminal_pane COMMANDS: pane.sh, for a terminal emulator to run: COMMANDS (shell text, run in
# the scratch directory; the program's stderr to stderr.txt, its exit status last) between the
# bookkeeping that expect_terminal_given_back reads.
write_terminal_pane() {
  cat >pane.sh <<SCRIPT
cd "$work"
stty -a >stty-before.txt
$1
echo \$? >exit.txt
stty -a >stty-after.txt
# What reached the terminal's input and nobody read: nothing, as long as the shell would wait for it.
stty -icanon min 0 time 5
dd bs=4096 count=1 of=leftover.bin 2>/dev/null
SCRIPT
}

# expect_terminal_given_back NAME LOG: a program run in a terminal emulator by a pane script that left
# exit.txt, stderr.txt, stty-before.txt, stty-after.txt and leftover.bin (what reached the terminal's
# input and nobody read) ended with 0, said nothing, and gave the terminal back as it was, with nothing
# left over for the shell. LOG is the emulator's own output, for when the program never ran.
expect_terminal_given_back() {
  [ -s exit.txt ] || fail "the program did not run in $1: $(head -c 2000 "$2")"
  expect_eq "$(cat exit.txt)" 0 "exit code (stderr: $(cat stderr.txt))"
  [ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
  cmp -s stty-before.txt stty-after.txt || fail "the terminal's modes changed: $(diff stty-before.txt stty-after.txt)"
  [ ! -s leftover.bin ] || fail "left over for the shell: $(od -c leftover.bin | head -n 3)"
}
