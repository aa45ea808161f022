# radplay with several files, and with nothing to play to. The files play one after another, each
# title before its tune; a refused file is told and passed over, and the exit code is then 1; a signal
# ends the list. With no sound card and no --record every file is checked and its title printed, and one
# line says that nothing was played. A file with "RAD " but not the rest of the signature plays, with a
# warning that names the byte where it differs.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

text() { printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n'; }
# Speed 3, one blip on line 0: a pass of 64 lines of 3 ticks.
module first.rad 83 "$(text 'first tune')00 01 $blip 00" "00" "80 80 41 10"
module second.rad 83 "$(text 'second tune')00 01 $blip 00" "00" "80 80 41 10"
printf 'RAD by REALiTY!!\x10\x86' >bad.rad # the description has no end

run() { set +e; "$@" >out.txt 2>err.txt; code=$?; set -e; }

# Nothing to play to: checked, quickly, whatever the files' length.
start=$(date +%s%N)
run "$RADPLAY" first.rad missing.rad second.rad --audio=none
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
expect_eq "$code" 1 "--audio=none with a missing file: exit code"
expect_eq "$(cat out.txt)" $'first tune\nsecond tune' "--audio=none: the titles"
expect_eq "$(cat err.txt)" $'radplay: missing.rad: cannot open it: No such file or directory
radplay: --audio=none and no --record: first.rad, second.rad checked, nothing played' "--audio=none: stderr"
[ "$elapsed_ms" -lt 1000 ] || fail "checking two files took $elapsed_ms ms"
run "$RADPLAY" first.rad --speed=fast
expect_eq "$code" 0 "--speed=fast: exit code"
expect_eq "$(cat err.txt)" "radplay: --speed=fast and no --record: first.rad checked, nothing played" \
  "--speed=fast: stderr"
SDL_AUDIODRIVER=none-such run "$RADPLAY" first.rad
expect_eq "$code" 0 "no sound card: exit code"
[ "$(wc -l <err.txt)" -eq 1 ] &&
  grep -qx 'radplay: no sound card (.*) and no --record: first.rad checked, nothing played' err.txt ||
  fail "no sound card: $(cat err.txt)"

# On the sound card (SDL's dummy device stands in for one), in realtime: the first file, the refusal of
# the second, the third.
start=$(date +%s%N)
SDL_AUDIODRIVER=dummy run "$RADPLAY" first.rad bad.rad second.rad --seconds=0.5
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
expect_eq "$code" 1 "a list with a refused file: exit code"
expect_eq "$(cat out.txt)" $'first tune\nsecond tune' "the list's titles"
expect_eq "$(cat err.txt)" "radplay: bad.rad: byte 18: the description has no 0 byte to end it" "the list's stderr"
[ "$elapsed_ms" -ge 1000 ] || fail "two files of 0.5 s played in $elapsed_ms ms"
# A signal while the first plays: the second never does.
SDL_AUDIODRIVER=dummy run timeout --preserve-status -s INT 1 "$RADPLAY" first.rad second.rad
expect_eq "$code" 130 "SIGINT in a list: exit code"
expect_eq "$(cat out.txt)" "first tune" "SIGINT in a list: the titles"

# The signature "RAD by REALiTY!?": the player reads only "RAD ", and plays it as it plays the module
# with the whole signature.
cp first.rad odd.rad && printf '?' | dd of=odd.rad bs=1 seek=15 conv=notrunc 2>/dev/null
"$RADPLAY" first.rad --audio=none --record=first.wav >/dev/null || fail "first.rad did not play"
run "$RADPLAY" odd.rad --audio=none --record=odd.wav
expect_eq "$code" 0 "the odd signature: exit code"
expect_eq "$(cat err.txt)" 'radplay: odd.rad: byte 15: not the whole signature "RAD by REALiTY!!"; it plays, as the player reads only "RAD "' \
  "the odd signature: the warning"
cmp first.wav odd.wav || fail "the module with the odd signature played otherwise"
echo "radplay files: ok"
