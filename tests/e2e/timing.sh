# Emulated time: in fast mode a minute of waiting passes in a few seconds; in realtime the run keeps the
# wall clock without burning the processor.
source "$(dirname "$0")/lib.bash"

TIMEFORMAT='%R %U %S'
{ time "$APPFORM" --display=none --speed=fast --keys='<wait:60><Up><Enter>' >/dev/null 2>&1; } 2>times.txt \
  || fail "fast run"
read -r wall user sys <times.txt
echo "a minute of emulated waiting took ${wall}s in fast mode"
awk -v w="$wall" 'BEGIN { exit !(w < 10) }' || fail "fast mode took ${wall}s"

# Realtime: three fades and two seconds of waiting are about 4.7 s of emulated time.
{ time "$APPFORM" --display=none --speed=realtime --keys='<wait:2><Up><Enter>' >/dev/null 2>&1; } 2>times.txt \
  || fail "realtime run"
read -r wall user sys <times.txt
echo "realtime run: wall ${wall}s, user ${user}s, system ${sys}s"
awk -v w="$wall" 'BEGIN { exit !(w > 4.0 && w < 6.5) }' || fail "realtime run took ${wall}s of wall time"
awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { exit !(u + s < 0.05 * w + 0.2) }' \
  || fail "realtime run used ${user}s + ${sys}s of processor time in ${wall}s"
echo "timing: ok"
