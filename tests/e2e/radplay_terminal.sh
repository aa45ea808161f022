# radplay at a terminal and under signals: its title (made harmless) and one status line that it
# redraws in place and leaves as the last line at the end, the terminal's settings as they were; Ctrl-C
# ends the tune with exit code 130 and a complete recording.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

# A held note (sustained, no release) on channel 0 for all 64 lines of pattern 0, played for ever.
held="21 21 00 3F F0 F0 00 00 01 00 00"
description=$(printf 'Evil \033]0;owned\007 tune \033[2J\r\nsecond line' | od -An -tx1 -v | tr -d ' \n')
module held.rad 86 "${description}00 01 $held 00" "00" "BF 80 41 10"

command -v script >/dev/null || { echo "skipped: no script(1) to give radplay a terminal"; exit 0; }
script -qec "stty -g >before.txt; '$RADPLAY' held.rad --audio=none --speed=realtime --seconds=0.6 \
  --record=session.wav; echo \"exit \$?\"; stty -g >after.txt" session.txt >/dev/null
cmp -s before.txt after.txt || fail "the terminal's settings changed"
grep -aq 'exit 0' session.txt || fail "radplay at a terminal failed: $(cat -v session.txt)"
# The title: code page 437 to UTF-8, the escape and the bell as U+FFFD, cut at the CR.
grep -aq "^Evil �\]0;owned� tune �\[2J" session.txt || fail "title: $(cat -v session.txt)"
# Nothing but radplay's own erase-to-end-of-line escape reaches the terminal.
[ "$(grep -ao $'\033[^[]\\|\033\\[[^K]' session.txt | wc -l)" -eq 0 ] ||
  fail "a foreign escape sequence reached the terminal: $(cat -v session.txt)"
# The status: the position as it moves on, redrawn in place, to about line 4 at 0.6 s, of a pass of 64
# lines of 6 ticks at 50 Hz (7.68 s).
lines=$(tr '\r' '\n' <session.txt | sed -n 's/^order 1\/1  pattern 0  line \([0-9]*\)  0:00 \/ 0:07.*/\1/p' | tr '\n' ' ')
[ "$(echo "$lines" | wc -w)" -ge 2 ] || fail "fewer than two status lines: $(cat -v session.txt)"
[ "$(echo "$lines" | tr ' ' '\n' | sed '/^$/d' | sort -n | tr '\n' ' ')" = "$lines" ] ||
  fail "the status went backwards: $lines"
last=$(echo "$lines" | awk '{ print $NF }')
[ "$last" -ge 3 ] && [ "$last" -le 4 ] || fail "the last status shows line $last, not about 4: $lines"
grep -aq $'\rorder 1/1  pattern 0  line [34]  0:00 / 0:07\033\\[K\r\nexit 0' session.txt ||
  fail "the status line does not stay as the last line at the end: $(cat -v session.txt)"
# Reading the keys takes the PC's time between ticks, but the tune sounds and ends as it does without.
for end in --seconds=2 --loops=1; do
  script -qec "'$RADPLAY' held.rad --audio=none $end --record=keys.wav" /dev/null >/dev/null
  "$RADPLAY" held.rad --audio=none $end --record=plain.wav >/dev/null
  cmp -s plain.wav keys.wav || fail "$end: the recording at a terminal differs from the one without"
done

# Ctrl-C: as a terminal sends it to the foreground job (job control on, so that the background job
# is not told to ignore it).
set -m
"$RADPLAY" held.rad --audio=none --speed=realtime --record=int.wav >/dev/null 2>err.txt &
pid=$!
sleep 1
kill -INT "$pid"
set +e
wait "$pid"; code=$?
set -e
[ "$code" -eq 130 ] || fail "after SIGINT: exit code $code, not 130 ($(cat err.txt))"
[ ! -s err.txt ] || fail "after SIGINT: $(cat err.txt)"
size=$(stat -c %s int.wav)
expect_eq "$(od -An -tu4 -j 40 -N 4 int.wav | tr -d ' ')" $((size - 44)) "the recording's data size after SIGINT"
# Started a second before the signal (less the program's own start-up), in realtime.
[ "$size" -gt $((99432 / 4)) ] && [ "$size" -lt $((10 * 99432)) ] ||
  fail "in about a second, $size bytes recorded"
# However busy the timer interrupt is, Ctrl-C ends radplay within half a second: here every tick reads a
# line of nine entries, each loading an instrument, with a slide on every channel.
line=""
for ch in 0 1 2 3 4 5 6 7; do line+=$(printf '%02x 41 11 05 ' "$ch"); done
busy=""
for l in $(seq 0 62); do busy+=$(printf '%02x ' "$l")$line"88 41 11 05 "; done
module busy.rad 01 "01 $held 00" "00" "${busy}BF ${line}88 41 11 05"
"$RADPLAY" busy.rad --audio=none --speed=realtime --record=busy.wav >/dev/null 2>err.txt &
pid=$!
sleep 0.5
sent=$(date +%s%N)
kill -INT "$pid"
set +e
wait "$pid"; code=$?
set -e
took=$(( ($(date +%s%N) - sent) / 1000000 ))
[ "$code" -eq 130 ] || fail "busy tune after SIGINT: exit code $code, not 130 ($(cat err.txt))"
[ "$took" -lt 500 ] || fail "the busy tune took $took ms to end after SIGINT"
echo "radplay terminal: ok"
