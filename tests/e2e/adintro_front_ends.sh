# The intro in the terminal (tmux) and in a window (a virtual X display): in the terminal it draws mode
# 13h in half blocks while it runs and leaves the end picture there; the window's run ends with code 0
# and prints the end picture to stdout.
source "$(dirname "$0")/lib.bash"

if command -v tmux >/dev/null; then
  tmux_server adintro-e2e
  # In realtime: the loop runs from about 1 s (after the fade-out) to the key at 4 s.
  cat >pane.sh <<SCRIPT
"\$ADINTRO" --display=terminal --audio=none --keys='<wait:3>x' 2>"$work/stderr.txt"
echo "exit=\$?"
tmux -L "$socket" wait-for -S finished
sleep 600
SCRIPT
  tmux_ new-session -d -s e2e -x 120 -y 45 -e ADINTRO="$ADINTRO" "bash $work/pane.sh"
  sleep 2.5
  tmux_ capture-pane -p -t e2e >running.txt
  tmux_finished 60 || fail "the intro did not end within 60 s"
  tmux_ capture-pane -p -t e2e >ended.txt
  halfBlocks=$(grep -o '▀' running.txt | wc -l)
  [ "$halfBlocks" -gt 2000 ] || fail "no mode-13h picture in half blocks while running: $(head -c 400 running.txt)"
  grep -q '21:00-06:00' ended.txt || fail "the end picture did not stay: $(cat ended.txt)"
  grep -q 'Veylan Order WHQ' ended.txt || fail "the end picture's bottom row is missing"
  grep -q '^exit=0$' ended.txt || fail "exit code: $(grep exit= ended.txt)"
  [ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
else
  echo "SKIP (terminal): tmux is not installed"
fi

if command -v xvfb-run >/dev/null; then
  # The end picture stays in the window at full brightness once the program has ended, the title says
  # so, and what is left of the key script (a wait, then q) is typed to the window and closes it.
  cat >window.sh <<'SCRIPT'
"$ADINTRO" --display=window --audio=none --speed=fast --keys='<wait:3>x<wait:8>q' >stdout.txt 2>stderr.txt &
program=$!
# Once the program has ended (the title says so), five seconds more.
for _ in $(seq 300); do
  xwininfo -root -tree >tree.txt
  grep -q 'ended: press a key' tree.txt && break
  sleep 0.1
done
sleep 5
xwd -root -silent | xwdtopnm 2>/dev/null >shot.ppm
wait "$program"
SCRIPT
  set +e
  timeout 90 xvfb-run -a -s '-screen 0 1280x1024x24' env ADINTRO="$ADINTRO" bash window.sh
  code=$?
  set -e
  expect_eq "$code" 0 "exit code in a window (stderr: $(cat stderr.txt))"
  grep -q 'no display' stderr.txt && fail "fell back from the window: $(cat stderr.txt)"
  expect_eq "$(wc -l <stdout.txt)" 23 "rows of the end picture on stdout"
  head -n 2 stdout.txt | grep -q '21:00-06:00' || fail "end picture not on stdout: $(head -n 3 stdout.txt)"
  grep -q '"adintro (ended: press a key or close the window)"' tree.txt ||
    fail "the title does not say the program has ended: $(grep -i adintro tree.txt)"
  # The board's white lettering at full brightness, not a fade's step towards it.
  brightest=$(python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
header = data.split(maxsplit=4)
print(max(header[4]) if header[0] == b"P6" else -1)' shot.ppm)
  [ "$brightest" -ge 250 ] || fail "the end picture was not held at full brightness (brightest $brightest)"
else
  echo "SKIP (window): xvfb-run is not installed"
fi
echo "adintro front ends: ok"
