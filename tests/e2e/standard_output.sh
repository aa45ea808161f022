# What a program prints on stdout (the screen it leaves, a module's title, --help, --version) is output
# like any other: when it cannot be written, a message says so and the status is 74 where it would have
# been 0; the program's own non-zero status wins.
source "$(dirname "$0")/rad_lib.bash"
source "$(dirname "$0")/lib.bash"

full() { status=0; "$@" >/dev/full 2>err.txt || status=$?; }
failed() { # what for: status 74 and the one line that says why
  expect_eq "$status" 74 "$1: status"
  expect_eq "$(cat err.txt)" "$2: cannot write to standard output: No space left on device" "$1: message"
}

full "$APPFORM" --display=none --keys='<Up><Enter>'
failed "the form's screen" appform
full "$ADINTRO" --display=none --keys='<wait:1>x'
failed "the intro's end picture" adintro
for program in "$APPFORM" "$ADINTRO" "$RADPLAY"; do
  for option in --help --version; do
    full "$program" "$option"
    failed "$(basename "$program") $option" "$(basename "$program")"
  done
done

# Ctrl-Break's 255 is the form's own: it stays.
full "$APPFORM" --display=none --keys='<Down><Ctrl-Break>'
expect_eq "$status" 255 "status of a program that ended with its own code"

# A module with a title: refused before it plays, nothing recorded.
module titled.rad 86 "$(printf 'A title' | od -An -tx1 -v | tr -d ' \n')00 01 $blip 00" "00" "80 80 41 10"
full "$RADPLAY" --audio=none --record=out.wav titled.rad
failed "radplay's title" radplay
[ ! -e out.wav ] || fail "a recording was made"
"$RADPLAY" --audio=none --record=out.wav titled.rad >out.txt || fail "the module did not play: $?"
expect_eq "$(cat out.txt)" "A title" "the title"
echo "standard output: ok"
