# The terminal front end in a real terminal (tmux, 100 x 55): the program runs its menu to Exit, leaves
# its credit line on the terminal, and gives the terminal back as it found it.
source "$(dirname "$0")/lib.bash"

tmux_server appform-e2e

# The pane runs the program, then shows its exit code and the terminal's modes, then signals the test.
cat >pane.sh <<SCRIPT
"\$APPFORM" --display=terminal --speed=fast --keys='<Down><Down><Down><Enter>' 2>"$work/stderr.txt"
echo "exit=\$?"
stty -a | tr -s ' \n' ' '
echo
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
tmux_ new-session -d -s e2e -x 100 -y 55 -e APPFORM="$APPFORM" "bash $work/pane.sh"
tmux_finished 120 || fail "the program did not end within 120 s"

tmux_ capture-pane -p -t e2e >screen.txt
tmux_ capture-pane -p -e -t e2e >screen-colours.txt
modes=$(tmux_ display-message -p -t e2e 'alternate=#{alternate_on} cursor=#{cursor_flag} insert=#{insert_flag}')

grep -q 'VyO appform' screen.txt || fail "no credit line on the terminal: $(cat screen.txt)"
grep -q '^exit=0$' screen.txt || fail "exit code: $(grep exit= screen.txt)"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
# Restored: canonical input and echo on again (stty prints "-icanon" / "-echo" when they are off).
grep -Eq '(^| )icanon( |$)' screen.txt || fail "icanon not restored: $(grep -o '.icanon' screen.txt)"
grep -Eq '(^| )echo( |$)' screen.txt || fail "echo not restored"
grep -Eq '(^| )isig( |$)' screen.txt || fail "isig not restored"
expect_eq "$modes" "alternate=0 cursor=1 insert=0" "terminal modes after the program"
# The credit line was drawn through 24-bit colour sequences and is followed by the shell's output, not
# by leftover colours.
grep 'VyO appform' screen-colours.txt | grep -q $'\e\\[38;2;' || fail "credit line not drawn in 24-bit colour"
grep '^exit=0' screen-colours.txt | grep -q $'\e\\[[34]8;2;' && fail "colours leaked into the shell's output"
# The credit line stays above what the shell printed after it.
credit=$(grep -n 'VyO appform' screen.txt | head -n 1 | cut -d: -f1)
after=$(grep -n '^exit=0$' screen.txt | cut -d: -f1)
[ "$credit" -lt "$after" ] || fail "credit line (row $credit) not above the shell's output (row $after)"
echo "terminal front end: ok"
