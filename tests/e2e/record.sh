# --record: the chip's output from the program's start to its end, 16-bit mono at the chip's own
# 49,716 Hz, made on emulated time only, so a fast run and a realtime run of the same script give the
# same file, byte for byte; and a file that cannot be created stops the host before the program runs.
source "$(dirname "$0")/lib.bash"

u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '; }

"$APPFORM" --display=none --speed=fast --record=a.wav --keys='<wait:1><Up><Enter>' >/dev/null \
  || fail "fast run"
"$APPFORM" --display=none --speed=realtime --audio=none --record=b.wav --keys='<wait:1><Up><Enter>' \
  >/dev/null 2>err.txt || fail "realtime run"
[ ! -s err.txt ] || fail "realtime run with --audio=none said something: $(cat err.txt)"
cmp a.wav b.wav || fail "fast and realtime recordings differ"

# The header: RIFF/WAVE, PCM, mono, 49,716 Hz, 2 bytes a frame, 16 bits, and sizes that fit the file.
size=$(stat -c %s a.wav)
expect_eq "$(head -c 4 a.wav)" RIFF "RIFF tag"
expect_eq "$(u32 a.wav 4)" $((size - 8)) "RIFF size"
expect_eq "$(dd if=a.wav bs=1 skip=8 count=8 2>/dev/null)" "WAVEfmt " "WAVE and fmt tags"
expect_eq "$(u32 a.wav 16)" 16 "fmt chunk size"
expect_eq "$(u16 a.wav 20)" 1 "PCM"
expect_eq "$(u16 a.wav 22)" 1 "channels"
expect_eq "$(u32 a.wav 24)" 49716 "sample rate"
expect_eq "$(u32 a.wav 28)" 99432 "byte rate"
expect_eq "$(u16 a.wav 32)" 2 "block align"
expect_eq "$(u16 a.wav 34)" 16 "bits per sample"
expect_eq "$(dd if=a.wav bs=1 skip=36 count=4 2>/dev/null)" data "data tag"
expect_eq "$(u32 a.wav 40)" $((size - 44)) "data size"

# The card plays on once the program has ended, until its output stage has settled: a recording of
# either program ends in silence (its last 10 ms within 2 of 0), not on the level the chip holds.
"$ADINTRO" --display=none --record=intro.wav --keys='<wait:2>x' >/dev/null || fail "intro run"
for recording in a.wav intro.wav; do
  loudest=$(tail -c $((497 * 2)) "$recording" | od -An -td2 -v -w2 |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
  [ "$loudest" -le 2 ] || fail "$recording ends on a click: its last 10 ms reach $loudest"
done

# The length follows emulated time: the same script with two more seconds of waiting is two seconds
# (99,432 samples) longer, give or take the frame in which the program next looks at the keyboard and
# the few frames of the closing fades whose retrace the tune's timer interrupt hides (as on the PC, a
# handler that runs across the start of a retrace makes a fade wait for the next one).
"$APPFORM" --display=none --speed=fast --record=c.wav --keys='<wait:3><Up><Enter>' >/dev/null \
  || fail "longer run"
a=$(frames a.wav) c=$(frames c.wav)
echo "recorded $a samples ($(awk -v n="$a" 'BEGIN { printf "%.3f", n / 49716 }') s) and $c samples"
[ "$a" -gt 49716 ] || fail "a run with a second of waiting recorded only $a samples"
diff=$((c - a - 99432))
[ "${diff#-}" -le $((6 * 710)) ] || fail "two more seconds of waiting recorded $((c - a)) more samples, not 99432"

# The tune plays from the start to the program's end: sound in every half second of the recording but
# the last, no sample clipped; and the recording ends after the chip was silenced: its last samples
# hold still but for the output stage's slow decay towards 0.
tail -c +45 c.wav | od -An -td2 -v -w2 | awk -v rate=49716 '
  { s = $1 + 0; n++; if (s >= 32767 || s <= -32768) clipped++; v[n] = s
    if (s > 512 || s < -512) loud[int((n - 1) / (rate / 2))] = 1 }
  END {
    halves = int(n / (rate / 2))
    for (h = 0; h < halves - 1; h++) if (!loud[h]) { print "silent half second " h; exit 1 }
    if (clipped) { print clipped " clipped samples"; exit 1 }
    for (i = n - 299; i <= n; i++) if (v[i] - v[i - 1] > 2 || v[i - 1] - v[i] > 2) { print "still playing at the end"; exit 1 }
    if (v[n] * v[n] > v[n - 300] * v[n - 300]) { print "the end does not decay"; exit 1 }
  }' >check.txt || fail "the recorded tune: $(cat check.txt)"

# A file that cannot be created: a message naming the program, a non-zero exit, and no run.
set +e
"$APPFORM" --display=none --record=no/such/dir/x.wav --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
[ "$code" -ne 0 ] || fail "recording to a path that cannot be created exited 0"
grep -q '^appform: cannot record: .*no/such/dir/x.wav' err.txt || fail "no clear message: $(cat err.txt)"
[ ! -s out.txt ] || fail "the program ran anyway"
echo "record: ok"
