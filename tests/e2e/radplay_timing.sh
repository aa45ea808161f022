# radplay --record: a module's ticks, lines, pattern breaks, speed changes and jumps, measured as note
# onsets in the recording; where the order list loops and how --loops and --seconds end the tune.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

# Speed 3. Pattern 0 stores lines 0, 2, 4 (F 05: from here on five ticks a line), 5 and 6, which breaks
# (D 03) to line 3 of the next pattern; pattern 1 stores lines 0 and 2 (skipped by the break), 5 and 8,
# which breaks to line 0. In ticks: 0, 6, 12, 17, 22 (the break line lasts 5 + 1), pattern 1's line 5 at
# 28 + 2 * 5 = 38, line 8 at 53, and its break line ends at 59.
pattern0="00 80 41 10  02 80 41 10  04 80 41 1F 05  05 80 41 10  86 80 41 1D 03"
pattern1="00 80 41 10  02 80 41 10  05 80 41 10  88 80 41 1D 00"
first_pass="0 6 12 17 22 38 53"

check() { # name, expected onsets, expected length in ticks from the first onset, radplay arguments...
  local name=$1 expected=$2 ticks=$3; shift 3
  "$RADPLAY" "$@" --audio=none --record="$name.wav" >/dev/null || fail "$name: radplay failed"
  local got
  got=$(onsets "$name.wav" | tr '\n' ' ')
  expect_eq "${got% }" "$expected" "$name: onsets in ticks"
  # The tune ends where its next line would be read. The first onset is the first tick.
  local length=$(frames "$name.wav") low high
  read -r low high < <(tick_samples "$ticks")
  [ "$length" -ge "$low" ] && [ "$length" -le "$high" ] ||
    fail "$name: $length samples recorded, not $ticks ticks' worth ($low to $high)"
  echo "$name: onsets $got, $length samples"
}

# Order 0, 1, then a jump back to position 0: one loop is both patterns. The speed set by F stays for
# the second pass, which is five ticks a line throughout.
module wrap.rad 03 "01 $blip 00" "00 01 80" "$pattern0" "$pattern1"
check wrap_once "$first_pass" 59 wrap.rad
check wrap_twice "$first_pass 59 69 79 84 89 105 120" 126 wrap.rad --loops=2

# Order 0, 1, then a jump back to position 1: after the first loop only pattern 1 plays, from line 0,
# at the speed that pattern 0 left.
module middle.rad 03 "01 $blip 00" "00 01 81" "$pattern0" "$pattern1"
check middle_twice "$first_pass 59 69 84 99" 105 middle.rad --loops 2

# A single-entry order list wraps at every pass, 8 lines of 3 ticks and the break line's 4; the
# standard tick rate (flags bit 6) ticks at 18.2 Hz.
module single.rad 43 "01 $blip 00" "00" "$pattern1"
"$RADPLAY" single.rad --audio=none --loops=3 --record=single.wav >/dev/null || fail "single: radplay failed"
got=$(onsets single.wav | tr '\n' ' ')
slow=$(awk 'BEGIN { print 65536 / 23861 }')
expected=$(for k in 0 1 2; do for l in 0 2 5 8; do echo "$k $l"; done; done |
  awk -v f="$slow" '{ printf "%d ", int(($1 * 28 + $2 * 3) * f + 0.5) }')
expect_eq "$got" "$expected" "single-entry list at 18.2 Hz, three loops: onsets in 50 Hz ticks"

# --seconds: the time, however the loops go, and the same samples in realtime as in fast.
"$RADPLAY" wrap.rad --audio=none --seconds=0.7 --record=fast.wav >/dev/null || fail "--seconds fast"
"$RADPLAY" wrap.rad --audio=none --seconds 0.7 --speed=realtime --record=real.wav >/dev/null ||
  fail "--seconds realtime"
cmp fast.wav real.wav || fail "fast and realtime recordings of --seconds=0.7 differ"
length=$(frames fast.wav)
[ "$length" -ge $((7 * 49716 / 10 + play_out_samples)) ] &&
  [ "$length" -le $((75 * 49716 / 100 + play_out_samples)) ] ||
  fail "--seconds=0.7 recorded $length samples"
"$RADPLAY" wrap.rad --audio=none --seconds=4 --record=long.wav >/dev/null || fail "--seconds=4"
[ "$(onsets long.wav | wc -l)" -gt 14 ] || fail "--seconds=4 stopped at the first loop"
# With a sound card (SDL's dummy device stands in for one) radplay runs in realtime by default: a
# recording is then made once, at the wall clock's pace; without a recording it plays on until stopped.
start=$(date +%s%N)
SDL_AUDIODRIVER=dummy "$RADPLAY" wrap.rad --record=card.wav >/dev/null 2>err.txt || fail "with a sound card"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ ! -s err.txt ] || fail "with a sound card: $(cat err.txt)"
cmp wrap_once.wav card.wav || fail "the recording with a sound card differs from the fast one"
[ "$elapsed_ms" -ge 1150 ] || fail "a 1.2-second tune played to the sound card in $elapsed_ms ms: not realtime"
set +e
SDL_AUDIODRIVER=dummy timeout --preserve-status -s INT 2 "$RADPLAY" wrap.rad >/dev/null; code=$?
set -e
[ "$code" -eq 130 ] || fail "on the sound card without a recording: exit code $code, not 130 from still playing"
echo "radplay timing: ok"
