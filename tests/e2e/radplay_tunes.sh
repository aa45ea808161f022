# The built-in tunes, as the tune compiler leaves them in the build tree, through radplay: their titles,
# and --loops=2 playing each order list once through and its loop section once more.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

apps="$TOOLS_DIR/../apps"

# A module's description from byte 18 to its first CR, LF or 0: the title, for a description in ASCII.
description_line() {
  tail -c +19 "$1" | tr '\r\n' '\000\000' | { IFS= read -r -d '' line || true; printf '%s' "$line"; }
}

# name, .rad file, ticks of two loops
check_tune() {
  "$RADPLAY" "$2" --loops=2 --audio=none --record="$1.wav" >out.txt || fail "$1: radplay failed"
  local title
  title=$(description_line "$2")
  [ -n "$title" ] || fail "$1: no description to make a title from"
  expect_eq "$(cat out.txt)" "$title" "$1: title"
  local length low high
  length=$(frames "$1.wav")
  read -r low high < <(tick_samples "$3")
  [ "$length" -ge "$low" ] && [ "$length" -le "$high" ] ||
    fail "$1: $length samples for two loops, not $3 ticks' worth ($low to $high)"
  echo "$1: $length samples, $(awk -v n="$length" 'BEGIN { printf "%.2f", n / 49716 }') s"
}

# The form's tune: positions 0-3 (patterns 0, 0, 1, 1, each 30 lines ending in a break: 29 * 6 + 7 ticks),
# then the jump to position 2 and positions 2-3 again.
check_tune appform "$apps/appform/appform.rad" $(( 6 * 181 ))
# The intro's: patterns 0-6 of 64 lines at speed 6, then the jump to position 4 and positions 4-6 again.
check_tune intro "$apps/adintro/intro.rad" $(( 10 * 64 * 6 ))
echo "radplay tunes: ok"
