# A key script that runs out hands the keyboard to the person at the terminal (tmux), however long the
# program then waits: here the script, read from a file with --keys=@FILE, moves the menu's bar to
# Musician and the person takes it from there to Exit. An unreadable script file is refused by name, and
# so is one larger than a script may be.
source "$(dirname "$0")/lib.bash"

status=0
out=$("$APPFORM" --display=none --keys=@missing.keys 2>&1) || status=$?
expect_eq "$status" 2 "status for a missing script file"
grep -q '^appform: --keys=@missing.keys: cannot read the key script: No such file or directory$' <<<"$out" ||
  fail "message for a missing script file: $out"

# A script file is read up to 1 MiB: a device that never ends is refused at once.
status=0
out=$(timeout 10 "$APPFORM" --display=none --keys=@/dev/zero 2>&1) || status=$?
expect_eq "$status" 2 "status for a script file without an end"
grep -q '^appform: --keys=@/dev/zero: the key script is larger than 1 MiB$' <<<"$out" ||
  fail "message for a script file without an end: $out"

tmux_server appform-handover

printf '<Down>\n' >menu.keys # the line end only lays the file out
cat >pane.sh <<SCRIPT
cd "$work"
"\$APPFORM" --display=terminal --speed=fast --keys=@menu.keys 2>"$work/stderr.txt"
echo "exit=\$?"
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
tmux_ new-session -d -s e2e -x 100 -y 60 -e APPFORM="$APPFORM" "bash $work/pane.sh"
for _ in $(seq 50); do
  tmux_ capture-pane -p -t e2e | grep -q Musician && break
  sleep 0.1
done
# In fast mode the program's ten emulated seconds of patience with a used-up script pass in well
# under this; it is still there for the person.
sleep 1.5
tmux_ capture-pane -p -t e2e | grep -q '^exit=' && fail "the program ended when its script ran out"
tmux_ send-keys -t e2e Down Down Enter
tmux_finished 20 || fail "the program did not end within 20 s"
tmux_ capture-pane -p -t e2e >screen.txt
grep -q '^exit=0$' screen.txt || fail "exit code: $(grep exit= screen.txt)"
[ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
echo "script handover: ok"
