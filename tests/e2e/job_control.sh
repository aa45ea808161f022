# Job control in a real terminal (tmux, 100 x 60, an interactive bash): Ctrl-Z stops the program with
# the terminal given back as the shell had it, `fg` takes it again and redraws the whole screen, and
# SIGTERM ends the program through its exit chain with status 143 and the terminal restored.
source "$(dirname "$0")/lib.bash"

tmux_server appform-jobs

tmux_ new-session -d -s e2e -x 100 -y 60 -c "$work" -e APPFORM="$APPFORM" -e PS1='$ ' \
  "bash --norc --noprofile -i"
type_line 'stty -a >before.txt'
await_file before.txt
type_line '"$APPFORM" --display=terminal --audio=none 2>stderr.txt'
await Musician

tmux_ send-keys -t e2e C-z
await Stopped
type_line 'stty -a >stopped.txt'
await_file stopped.txt
cmp before.txt stopped.txt || fail "terminal modes while stopped: $(diff before.txt stopped.txt)"

type_line fg
await ! Stopped
await Musician
# Still the program's keyboard: Down moves the menu's bar to Musician (the colours change).
tmux_ capture-pane -p -e -t e2e | grep Musician >bar-before.txt
tmux_ send-keys -t e2e Down
for _ in $(seq 100); do
  tmux_ capture-pane -p -e -t e2e | grep Musician >bar-after.txt
  cmp -s bar-before.txt bar-after.txt || break
  sleep 0.05
done
cmp -s bar-before.txt bar-after.txt && fail "Down after fg did not move the menu's bar"

program=$(pgrep -P "$(tmux_ display-message -p -t e2e '#{pane_pid}')")
kill -TERM "$program"
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "still running 5 s after SIGTERM"
type_line 'echo "exit=$?" >exit.txt; stty -a >after.txt'
await_file after.txt
expect_eq "$(cat exit.txt)" "exit=143" "status after SIGTERM"
cmp before.txt after.txt || fail "terminal modes after SIGTERM: $(diff before.txt after.txt)"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
echo "job control: ok"
