# Exit codes and what stays on the screen: Exit gives 0 and the credit line, Ctrl-Break 255 and ^C, a
# script that runs out ends the program as Ctrl-Break does, bad options exit 2 with a usage line, and a
# signal from outside ends it with 128 + its number.
source "$(dirname "$0")/lib.bash"

set +e
"$APPFORM" --display=none --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 0 "exit code after Exit"
expect_eq "$(head -n 1 out.txt)" "VyO appform - the application form of the Veylan Order" "credit line"
expect_eq "$(wc -l <out.txt)" 1 "rows left on the screen"

set +e
"$APPFORM" --display=none --keys='<Down><Ctrl-Break>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 255 "exit code after Ctrl-Break"
grep -q '\^C' out.txt || fail "no ^C on the screen"

set +e
"$APPFORM" --display=none --keys='<Down>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 255 "exit code when the script runs out"
grep -q 'key script is used up' err.txt || fail "no word on stderr: $(cat err.txt)"

# A bad command line, as GNU programs say it: one line of what is wrong, then where to read more.
for bad in --bogus --display=tv --speed=slow '--keys=<Nope>' '--keys=<wait:x>' foo; do
  set +e
  "$APPFORM" "$bad" >out.txt 2>err.txt; code=$?
  set -e
  expect_eq "$code" 2 "exit code of $bad"
  expect_eq "$(wc -l <err.txt)" 2 "lines said of $bad"
  grep -q '^appform: ' err.txt || fail "no word of what is wrong with $bad: $(cat err.txt)"
  expect_eq "$(tail -n 1 err.txt)" "Try 'appform --help' for more information." "the pointer to --help for $bad"
done
grep -qx "appform: extra operand 'foo'" err.txt || fail "an operand is not an option: $(cat err.txt)"
# A polite signal from outside ends the program through its end as the runtime makes it (the screen it
# left printed to stdout), with status 128 + the signal's number.
for signal in TERM:143 HUP:129 INT:130; do
  # (A background job of a script starts with SIGINT ignored: env gives it its default back.)
  env --default-signal=INT "$APPFORM" --display=none --speed=realtime --audio=none >out.txt 2>err.txt &
  program=$!
  sleep 0.3
  kill -"${signal%:*}" "$program"
  set +e
  wait "$program"; code=$?
  set -e
  expect_eq "$code" "${signal#*:}" "status after SIG${signal%:*}"
  grep -q 'C:\\VYO>appform' out.txt || fail "SIG${signal%:*}: no screen left on stdout: $(cat out.txt)"
done
"$APPFORM" --help >help.txt
grep -q -- '--keys=SCRIPT' help.txt || fail "--help"
grep -q -- '--display=auto|window|terminal|none' help.txt || fail "--help leaves out --display=auto"
awk 'length($0) > 80 { print; bad = 1 } END { exit bad }' help.txt || fail "--help wider than 80 columns"
"$APPFORM" --version >version.txt
grep -q '^appform [0-9]' version.txt || fail "--version"
grep -q '^Copyright (C) .* the VyO release authors' version.txt || fail "--version: no copyright line"
grep -q '^License: MIT' version.txt || fail "--version: no licence line"
echo "exits: ok"
