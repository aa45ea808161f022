# The terminal front end in a terminal smaller than the screen (80 x 24, most terminal programs' first
# size): the program starts there all the same, says how large the terminal must be, and shows the whole
# screen once the terminal is made larger; the intro's picture is drawn at whatever size there is.
source "$(dirname "$0")/lib.bash"

tmux_server sizes-e2e

# appform waits on its menu; the test looks, enlarges the terminal, looks again and leaves by Exit.
cat >pane.sh <<SCRIPT
"\$APPFORM" --display=terminal --speed=fast 2>"$work/stderr.txt"
echo "exit=\$?"
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
tmux_ new-session -d -s e2e -x 80 -y 24 -e APPFORM="$APPFORM" "bash $work/pane.sh"
tmux_capture_until e2e small.txt 'The terminal is 80 x 24; this screen needs 80 x 50' ||
  fail "no word of the size needed: $(cat small.txt)"
tmux_ resize-window -t e2e -x 100 -y 55
# All 50 rows of the menu, drawn anew without the notice.
for _ in $(seq 100); do
  tmux_ capture-pane -p -t e2e >large.txt
  ! grep -q 'this screen needs' large.txt && [ "$(grep -c . large.txt)" -ge 50 ] && break
  sleep 0.1
done
grep -q 'this screen needs' large.txt && fail "the notice stayed once the terminal was large enough"
[ "$(grep -c . large.txt)" -ge 50 ] || fail "the menu did not fill the larger terminal: $(cat large.txt)"
tmux_ send-keys -t e2e Up Enter
tmux_finished 60 || fail "the program did not end"
tmux_ capture-pane -p -t e2e >end.txt
grep -q '^exit=0$' end.txt || fail "exit code: $(grep exit= end.txt)"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
tmux_ kill-session -t e2e

# The intro's mode-13h picture in half blocks, scaled to the 80 x 24 terminal.
cat >intro.sh <<SCRIPT
"\$ADINTRO" --display=terminal --audio=none --keys='<wait:3>' 2>"$work/intro-stderr.txt"
echo "exit=\$?"
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
tmux_ new-session -d -s intro -x 80 -y 24 -e ADINTRO="$ADINTRO" "bash $work/intro.sh"
tmux_capture_until intro intro.txt '▀' || fail "no picture in half blocks: $(cat intro.txt)"
tmux_ send-keys -t intro x
tmux_finished 60 || fail "the intro did not end"
echo "terminal sizes: ok"
