# radplay's keys in a real terminal (tmux, 100 x 30, an interactive bash), on the sound card (SDL's dummy
# device stands in for one). Right and Left move one order position forward and back, Space pauses
# (the time stands still) and resumes, q quits the whole list of files with exit code 0, or 1 after a
# refused file. Keys it reads are not echoed and never reach the shell; the status line stays as the
# last line; the terminal's modes are the shell's after q and after Ctrl-C (exit code 130), and while
# Ctrl-Z has stopped it, and after fg (also from the background) the keys are radplay's again.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

tmux_server radplay-keys
# The pane's last line that shows a status.
status() { screen | grep '^order ' | tail -n 1; }

text() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
# Four order positions of four patterns, a held note in each, 64 lines of 3 ticks: 15.36 s a pass.
held="21 21 00 3F F0 F0 00 00 01 00 00"
patterns=()
for p in 1 2 3 4; do patterns+=("80 80 ${p}1 10"); done
module first.rad 83 "$(text 'first tune')00 01 $held 00" "00 01 02 03" "${patterns[@]}"
module second.rad 83 "$(text 'second tune')00 01 $held 00" "00 01 02 03" "${patterns[@]}"

tmux_ new-session -d -s e2e -x 100 -y 30 -c "$work" -e RADPLAY="$RADPLAY" -e SDL_AUDIODRIVER=dummy \
  -e PS1='$ ' "bash --norc --noprofile -i"
type_line 'stty -a >before.txt'
await_file before.txt

# Moves, a pause, keys without a meaning, and q followed at once by what would be a command.
type_line 'clear; "$RADPLAY" first.rad second.rad; echo "exit=$?"; stty -a >after.txt'
await 'order 1/4  pattern 0  line [0-9]*  0:0[0-9] / 0:15$'
tmux_ send-keys -t e2e Right
await 'order 2/4  pattern 1  line'
tmux_ send-keys -t e2e Right
await 'order 3/4  pattern 2  line'
tmux_ send-keys -t e2e Left
await 'order 2/4  pattern 1  line'
tmux_ send-keys -t e2e Space
await '  paused$'
paused=$(status)
sleep 1.2
expect_eq "$(status)" "$paused" "the status line while paused"
tmux_ send-keys -t e2e Space
await ! 'paused'
tmux_ send-keys -t e2e -l 'xyz'
tmux_ send-keys -t e2e -l 'qecho LEAKED'
await_file after.txt
grep -q '^exit=0$' <(screen) || fail "exit code after q: $(screen)"
# The status stays, a line of its own above the shell's next words; the second file never played.
expect_eq "$(screen | grep -B1 '^exit=0$' | head -n 1 | sed 's/  line .*//')" "order 2/4  pattern 1" \
  "the last line radplay left"
screen | grep -q 'second tune' && fail "q did not end the list: $(screen)"
sleep 0.3
screen | grep -q 'LEAKED\|xyz' && fail "keys radplay read reached the shell: $(screen)"
cmp before.txt after.txt || fail "terminal modes after q: $(diff before.txt after.txt)"

# Ctrl-C, as the terminal sends it to the foreground job.
rm after.txt
type_line 'clear; "$RADPLAY" first.rad; echo "exit=$?"; stty -a >after.txt'
await 'order 1/4'
tmux_ send-keys -t e2e C-c
await_file after.txt
grep -q '^exit=130$' <(screen) || fail "exit code after Ctrl-C: $(screen)"
screen | grep -B1 '^exit=130$' | head -n 1 | grep -q '^order 1/4  pattern 0  line' ||
  fail "the status line after Ctrl-C: $(screen)"
cmp before.txt after.txt || fail "terminal modes after Ctrl-C: $(diff before.txt after.txt)"

# Ctrl-Z gives the terminal back as the shell had it; after fg the keys are radplay's again, also after
# a while in the background, and q after a refused file ends the list with 1.
rm after.txt
type_line 'clear; "$RADPLAY" missing.rad first.rad'
await 'order 1/4'
program=$(pgrep -P "$(tmux_ display-message -p -t e2e '#{pane_pid}')")
tmux_ send-keys -t e2e C-z
await Stopped
type_line 'stty -a >stopped.txt'
await_file stopped.txt
cmp before.txt stopped.txt || fail "terminal modes while stopped: $(diff before.txt stopped.txt)"
type_line 'clear; fg'
await 'order 1/4'
tmux_ send-keys -t e2e Right
await 'order 2/4  pattern 1  line'
# Stopped again, and played on in the background for a while before fg: no signal tells it when it is
# the foreground job again, and the keys are its own once more all the same.
tmux_ send-keys -t e2e C-z
await Stopped
type_line 'clear; bg; sleep 0.5; fg'
await 'order 2/4'
tmux_ send-keys -t e2e Right
await 'order 3/4  pattern 2  line'
tmux_ send-keys -t e2e q
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "still running 5 s after q"
type_line 'echo "exit=$?"; stty -a >after.txt'
await_file after.txt
grep -q '^exit=1$' <(screen) || fail "exit code after a refused file and q: $(screen)"
cmp before.txt after.txt || fail "terminal modes after fg and q: $(diff before.txt after.txt)"
echo "radplay keys: ok"
