# An output the person asked for that cannot be written (a screenshot, a dump, a recording) is a
# message naming the program and the path, and exit status 74 when the program itself ended with 0;
# the program's own non-zero code wins. A refused answer file says the system's reason on stderr too.
source "$(dirname "$0")/lib.bash"

run() { status=0; "$APPFORM" --display=none "$@" >out.txt 2>err.txt || status=$?; }
expect_said() { grep -qx -- "$1" err.txt || fail "stderr: expected '$1', got '$(cat err.txt)'"; }

run --keys='<Up><Enter>' --screenshot=missing/end.png
expect_eq "$status" 74 "status when the screenshot fails"
expect_said 'appform: cannot save the screenshot: missing/end.png: No such file or directory'
head -n 1 out.txt | grep -q '^VyO appform' || fail "the screen was not left on stdout"

run --keys='<dump:missing/screen.bin><Up><Enter>'
expect_eq "$status" 74 "status when the dump fails"
expect_said 'appform: cannot write the dump: missing/screen.bin: No such file or directory'

run --keys='<Up><Enter>' --record=missing/tune.wav
expect_eq "$status" 74 "status when the recording cannot be made"
grep -q '^appform: cannot record: .*missing/tune.wav' err.txt || fail "stderr: $(cat err.txt)"

# Ctrl-Break's 255 is the program's own: it stays.
run --keys='<Down><Ctrl-Break>' --screenshot=missing/end.png
expect_eq "$status" 255 "status of a program that ended with its own code"

# The answer file cannot be written (a folder stands in its name): the runtime's error on the screen,
# and on stderr the path with the system's reason.
mkdir coderapp.ABC
run --keys='<Enter>ABCHandy<Enter>Real Name<Enter>me@example.org<Enter>C<Enter>YYY12<Up><Enter>'
grep -q 'Runtime error' out.txt || fail "no run-time error on the screen: $(cat out.txt)"
expect_said 'appform: coderapp.ABC: Is a directory'
echo "failed outputs: ok"
