# A paste into the terminal front end (tmux, 100 x 60): a 200-character line, far more than the PC's
# 15-key buffer, fills two whole coder forms and the start of a third in order, its line ends typed as
# Enter and the bracketed-paste markers typed as nothing. Nothing is lost, nothing is left for the shell.
source "$(dirname "$0")/lib.bash"

tmux_server appform-paste

cat >pane.sh <<SCRIPT
cd "$work"
"\$APPFORM" --display=terminal --speed=fast 2>"$work/stderr.txt"
echo "exit=\$?"
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
# A whole coder form in full fields: initials 3, handle 12, real name 12, email 23, language 37, Y/N x3,
# coding for 2.
form() { printf '%s%s%s%s%s%s' "$1" "$(printf "$2%.0s" {1..12})" "$(printf 'R%.0s' {1..12})" \
  "$(printf 'e%.0s' {1..23})" "$(printf 'L%.0s' {1..37})" "YNY12"; }
printf '\r%s\r%s\rCCC%s' "$(form AAA a)" "$(form BBB b)" "cccccccccc" >paste.txt
expect_eq "$(wc -c <paste.txt)" 200 "paste length"

tmux_ new-session -d -s e2e -x 100 -y 60 -e APPFORM="$APPFORM" "bash $work/pane.sh"
# The menu is up (and bracketed paste asked for: tmux then wraps the paste in its markers).
for _ in $(seq 50); do
  tmux_ capture-pane -p -t e2e | grep -q 'Musician' && break
  sleep 0.1
done
tmux_ load-buffer paste.txt
tmux_ paste-buffer -p -t e2e
# The third form's handle takes two more, then its other answers; then Exit from the menu.
tmux_ send-keys -t e2e -l cc
tmux_ send-keys -t e2e -l $'Real\rme\rC\rYNY12'
tmux_ send-keys -t e2e Down Down Down Enter
tmux_finished 20 || fail "the program did not end within 20 s"
tmux_ capture-pane -p -t e2e >screen.txt

grep -q '^exit=0$' screen.txt || fail "exit code: $(grep exit= screen.txt)"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
for initials in AAA BBB; do
  letter=$(printf '%s' "$initials" | cut -c1 | tr A-Z a-z)
  printf 'Handle: %s\r\nReal name: %s\r\nEmail: %s\r\nLang: %s\r\nShare code? Y\r\nCode sound? N\r\nHelp others? Y\r\nCoding for: 12\r\n' \
    "$(printf "$letter%.0s" {1..12})" "$(printf 'R%.0s' {1..12})" "$(printf 'e%.0s' {1..23})" \
    "$(printf 'L%.0s' {1..37})" >expected
  cmp "coderapp.$initials" expected || fail "coderapp.$initials: $(hex "coderapp.$initials")"
done
printf 'Handle: cccccccccccc\r\nReal name: Real\r\r\nEmail: me\r\r\nLang: C\r\r\nShare code? Y\r\nCode sound? N\r\nHelp others? Y\r\nCoding for: 12\r\n' >expected
cmp coderapp.CCC expected || fail "coderapp.CCC: $(hex coderapp.CCC)"
echo "terminal paste: ok"
