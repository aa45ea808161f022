# The intro run headless with a key script: a shot taken S emulated seconds after its first frame shows
# the frame that one frame per 70.086 Hz refresh predicts, less the few frames lost so far where the
# music's interrupt hid a retrace pulse from the loop's poll (at most one a line); the key ends it with
# exit code 0, and stdout receives the end picture.
source "$(dirname "$0")/lib.bash"

refresh=70.08629 # 25.175 MHz / (800 x 449)
# The wait starts at the first frame's key poll; the shot comes at the first poll S seconds on or later.
for seconds in 2.0 5.5 9.25; do
  "$ADINTRO" --display=none --keys="<wait:$seconds><shot:shot.png>x" >stdout.txt 2>stderr.txt ||
    fail "S=$seconds: exit code $?: $(cat stderr.txt)"
  refreshes=$(awk -v s="$seconds" -v hz="$refresh" 'BEGIN { f = s * hz; k = int(f); if (k < f) k++; print k }')
  found=
  for lost in $(seq 0 11); do
    frame=$((refreshes - lost))
    expected=$("$ADINTRO_FRAME" "$frame" expected.png)
    if cmp -s shot.png expected.png; then found=$lost; break; fi
  done
  [ -n "$found" ] || fail "S=$seconds: the shot is none of frames $((refreshes - 11))-$refreshes"
  echo "S=$seconds: frame $frame ($found lost), $expected"

  [ ! -s stderr.txt ] || fail "stderr: $(cat stderr.txt)"
  # The end picture's 23 rows, the board's details in them, and nothing after.
  expect_eq "$(wc -l <stdout.txt)" 23 "rows on stdout"
  sed -n 2p stdout.txt | grep -q '21:00-06:00' || fail "opening hours not on row 2: $(sed -n 2p stdout.txt)"
  sed -n 2p stdout.txt | grep -q '+44 9999 555 0100' || fail "telephone number not on row 2"
  tail -n 2 stdout.txt | grep -q 'Veylan Order WHQ' || fail "WHQ box not at the bottom: $(tail -n 3 stdout.txt)"
  tail -n 2 stdout.txt | grep -q 'mORBID/Bleak/Nightcraft distro' || fail "distro box not at the bottom"
done
echo "adintro: ok"
