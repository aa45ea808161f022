# Files from outside: every bad one is refused before anything plays, with one line on stderr that
# names the file, the byte and what is wrong, exit code 1, nothing recorded, and so is a recording
# longer than a WAV file holds; bad command lines exit 2.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

good_pattern="00 80 41 10  85 80 41 1D 00"
module good.rad 06 "01 $blip 00" "00" "$good_pattern"
size=$(stat -c %s good.rad)
order_at=$((18 + 13)) # after the header and one instrument record with its end byte: length, entries

refused() { # file, the line radplay must give (after "radplay: "), more options
  set +e
  "$RADPLAY" "$1" --audio=none --record=out.wav "${@:3}" >out.txt 2>err.txt; local code=$?
  set -e
  [ "$code" -eq 1 ] || fail "$1: exit code $code, not 1"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$1: not one line on stderr: $(cat err.txt)"
  expect_eq "$(cat err.txt)" "radplay: $2" "$1: message"
  [ ! -s out.txt ] || fail "$1: something on stdout"
  [ ! -e out.wav ] || fail "$1: a recording was made"
}

: >empty.rad
refused empty.rad "empty.rad: byte 0: the file is empty"
mkdir dir.rad
refused dir.rad "dir.rad: it is a directory, not a module"
refused missing.rad "missing.rad: cannot open it: No such file or directory"
{ cat good.rad; head -c 70000 /dev/zero; } >big.rad
refused big.rad "big.rad: byte 65536: the file is larger than 64 KiB, more than a module's 16-bit offsets reach"
head -c $((size - 1)) good.rad >cut.rad
refused cut.rad "cut.rad: byte $((size - 4)): pattern 0, line 5: an entry runs past the end of the file ($((size - 1)) bytes)"
{ printf 'RAD by REALiTY!!\x10\x86'; printf 'no end to this description'; } >nodesc.rad
refused nodesc.rad "nodesc.rad: byte 18: the description has no 0 byte to end it"
module cycle.rad 06 "01 $blip 00" "00 82 81" "$good_pattern"
refused cycle.rad "cycle.rad: byte $((order_at + 2)): the jumps from order position 1 go round in a cycle that never reaches a pattern"
module far.rad 06 "01 $blip 00" "00 85" "$good_pattern"
refused far.rad "far.rad: byte $((order_at + 2)): order position 1 jumps to position 5, beyond the list's 2 entries"
module channel.rad 06 "01 $blip 00" "00" "00 80 41 10  85 8C 41 1D 00"
refused channel.rad "channel.rad: byte $((size - 4)): pattern 0, line 5: channel 12, not 0 to 8"
module twice.rad 06 "01 $blip 00" "00" "00 80 41 10  85 00 41 10 80 41 1D 00"
refused twice.rad "twice.rad: byte $(($(stat -c %s twice.rad) - 4)): pattern 0, line 5: channel 0 a second time, where a line holds one entry for each channel"
cp good.rad version.rad && printf '\x20' | dd of=version.rad bs=1 seek=16 conv=notrunc 2>/dev/null
refused version.rad "version.rad: byte 16: version byte 0x20, only version 1 (0x10) plays"

# A recording longer than a WAV file holds is refused before anything is written: here one pass lasts
# 32 hours (128 order positions of 64 empty lines, 256 ticks a line at speed 0 and 18.2 Hz).
module slow.rad 40 "00" "$(printf '00%.0s' $(seq 128))"
holds="longer than a WAV file holds (4 GiB, 11:59:55)"
refused slow.rad "slow.rad: one pass of the order list lasts 31:59:47, $holds; --seconds=N records a part of it"
refused slow.rad "slow.rad: 2 passes of the order list last 63:59:34, $holds; --seconds=N records a part of it" \
  --loops=2
refused slow.rad "slow.rad: --seconds asks for 24:00:00, $holds" --seconds=86400 --loops=9
"$RADPLAY" slow.rad --audio=none --record=part.wav --seconds=60 || fail "a minute of the slow module: exit code $?"
[ "$(frames part.wav)" -gt $((60 * 49716)) ] || fail "a minute of the slow module: $(frames part.wav) samples"

# A file that cannot be read. Root reads anything, so the attempt is made as an unprivileged user.
chmod 000 good.rad
if [ "$(id -u)" -ne 0 ]; then
  refused good.rad "good.rad: cannot open it: Permission denied"
elif command -v setpriv >/dev/null; then
  chmod 755 "$work"
  set +e
  setpriv --reuid=65534 --regid=65534 --clear-groups "$RADPLAY" "$work/good.rad" --audio=none >out.txt 2>err.txt
  code=$?
  set -e
  [ "$code" -eq 1 ] || fail "unreadable file: exit code $code"
  expect_eq "$(cat err.txt)" "radplay: $work/good.rad: cannot open it: Permission denied" "unreadable file"
else
  echo "skipped the unreadable file: running as root without setpriv to drop privileges"
fi
chmod 644 good.rad

# A hostile file name reaches the terminal only as harmless characters.
cp empty.rad "$(printf 'evil\033]0;x\007.rad')"
"$RADPLAY" "$(printf 'evil\033]0;x\007.rad')" --audio=none 2>err.txt && fail "the empty evil file played"
[ "$(tr -d '\033\007' <err.txt)" = "$(cat err.txt)" ] || fail "a control code from the file name reached stderr"

# Bad command lines: exit 2, one line of what is wrong and the pointer to --help.
for args in "" "--loops=0 good.rad" "--seconds=x good.rad" "good.rad --frobnicate" \
  "--record=o.wav good.rad good.rad"; do
  set +e
  # shellcheck disable=SC2086
  "$RADPLAY" $args >out.txt 2>err.txt; code=$?
  set -e
  [ "$code" -eq 2 ] || fail "'$args': exit code $code, not 2"
  grep -q '^radplay: ' err.txt && [ "$(tail -n 1 err.txt)" = "Try 'radplay --help' for more information." ] ||
    fail "'$args': $(cat err.txt)"
done
"$RADPLAY" --help >help.txt
grep -q '^Usage: radplay \[OPTION\]... FILE.rad' help.txt || fail "--help"
awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' help.txt || fail "--help wider than 80 columns"
"$RADPLAY" --version | grep -q '^radplay [0-9]' || fail "--version"

# A recording onto the module itself would lose it.
cp good.rad self.rad
set +e
"$RADPLAY" self.rad --audio=none --record=./self.rad >out.txt 2>err.txt; code=$?
set -e
[ "$code" -eq 1 ] || fail "recording onto the module: exit code $code"
expect_eq "$(cat err.txt)" "radplay: self.rad: the recording would overwrite the module itself" "recording onto the module"
cmp -s good.rad self.rad || fail "the module was overwritten"

# And the good file plays.
"$RADPLAY" good.rad --audio=none --record=out.wav >/dev/null || fail "the good module was refused"
echo "radplay refuse: ok"
