# The tune compiler: a small tune in the notation becomes exactly the RAD v1 bytes it describes, in the
# C++ array and in the .rad file alike, filled up to a given length through its credit text; a faulty
# source fails with its file and line named, and writes nothing.
source "$(dirname "$0")/lib.bash"
tunec="$TOOLS_DIR/tunec/tunec"

cat > small.tune <<'TUNE'
# a comment line
speed 4
ticks 18
channels 3
credit "hi"            # the credit: "hi", filled with spaces
instrument 2 pluck
  modulator multiple=1 level=10 attack=15 decay=4 sustain=7 release=6 vibrato
  carrier   multiple=2 level=3 ksl=1 attack=14 decay=5 sustain=15 release=8 wave=2 sustained tremolo ksr
  feedback 5
  connection additive
order 1 >0
pattern 1
00 | C#4 02     |            | ... .. C60
05 |            | === .. ... | C-5 02 D03
TUNE
"$tunec" --symbol demo::smallTune --length 122 --include small.h --output small.cpp --rad small.rad small.tune \
  || fail "a good source did not compile"

# Header, "hi" and 5 spaces, the instrument (carrier byte first in each pair), the order list with its
# jump, the pattern table (pattern 1 at offset 106 = 6Ah) and the pattern: line 0 holds channel 0's
# note (block 4, note 1, instrument 2) and channel 2's lone effect; line 5, the last, a key-off on
# channel 1 and note 12 of block 4 with a break to line 3 on channel 2.
expected="52 41 44 20 62 79 20 52 45 41 4c 69 54 59 21 21 10 c4 68 69 20 20 20 20 20 00"
expected+=" 02 b2 41 43 0a e5 f4 f8 76 0b 02 00 00"
expected+=" 02 01 80"
expected+=" 00 00 6a 00$(printf ' 00%.0s' $(seq 1 60))"
expected+=" 00 00 41 20 82 00 0c 3c 85 01 0f 00 82 4c 2d 03"
expect_eq "$(hex small.rad)" "$expected" "the module's bytes"
grep -q '^#include "small.h"$' small.cpp || fail "the array's source does not include its header"
grep -q '^namespace demo {$' small.cpp || fail "the array is not in its namespace"
grep -q '^const std::uint8_t smallTune\[122\] = {$' small.cpp || fail "no array of 122 bytes"
array=$(sed -n '/= {/,/^};/p' small.cpp | grep -o '0x[0-9A-F][0-9A-F]' | tr 'A-F' 'a-f' | sed 's/0x//' | tr '\n' ' ')
expect_eq "${array% }" "$expected" "the array's bytes"

# Faults: each names the file and line and leaves no output behind.
check_fault() { # line-number message-fragment source-text
  printf '%s\n' "$3" > bad.tune
  rm -f bad.cpp bad.rad
  set +e
  "$tunec" --symbol x --length "${4:-1000}" --output bad.cpp --rad bad.rad bad.tune 2>err.txt; code=$?
  set -e
  [ "$code" -eq 1 ] || fail "'$2': exit status $code, not 1"
  grep -q "^tunec: error: bad.tune${1:+:$1}: .*$2" err.txt || fail "'$2' not reported: $(cat err.txt)"
  [ ! -e bad.cpp ] && [ ! -e bad.rad ] || fail "'$2': output written anyway"
}
head='channels 2
credit "x"
instrument 1 a
  modulator level=1
  carrier level=2'
check_fault 7 "not a note" "$head
pattern 0
00 | H-4 01 |"
check_fault 8 "instrument 03 is not defined" "$head
order 0
pattern 0
00 | C-4 03 |"
check_fault 9 "ascending" "$head
order 0
pattern 0
04 | C-4 01 |
02 | C-4 01 |"
check_fault 8 "the row has 3 cells" "$head
order 0
pattern 0
00 | C-4 01 | | C-4 01"
check_fault 3 "level wants a number from 0 to 63" "channels 1
instrument 1 a
  modulator level=64
  carrier level=2"
check_fault 6 "plays pattern 1, which is not written" "$head
order 0 1
pattern 0
00 | C-4 01 |"
check_fault 6 "leads outside the list" "$head
order 0 >2
pattern 0
00 | C-4 01 |"
check_fault 8 "outside the chip's range" "$head
order 0
pattern 0
00 | C-0 01 |"
check_fault "" "more than the 40 it must have" "$head
order 0
pattern 0
00 | C-4 01 |" 40
echo "tunec: ok"
