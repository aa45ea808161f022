# Initials never lead outside the current directory, and a full disk ends the program with a run-time
# error while the earlier answer file stays intact.
source "$(dirname "$0")/lib.bash"

mkdir inner && cd inner
"$APPFORM" --display=none --keys='<Enter>/..<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>' >/dev/null 2>&1 \
  || fail "run with initials /.."
[ -f 'coderapp...' ] || fail "expected coderapp... in the current directory, found: $(ls -A)"
[ -z "$(ls -A ..| grep -v inner)" ] || fail "something was written outside: $(ls -A ..)"
"$APPFORM" --display=none --keys='<Enter>a\b<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>' >/dev/null 2>&1 \
  || fail "run with initials a\\b"
[ -f 'coderapp.ab' ] || fail "expected coderapp.ab, found: $(ls -A)"

# A full disk: the file-size limit stands in for it.
printf 'earlier' >coderapp.XYZ
# The screen the program leaves goes through a pipe, which the limit does not touch.
set +e
(trap '' XFSZ; ulimit -f 0; exec "$APPFORM" --display=none \
  --keys='<Enter>XYZHandy<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>') 2>err.txt | cat >out.txt
code=${PIPESTATUS[0]}
set -e
expect_eq "$code" 101 "exit code on a full disk"
grep -q '^Runtime error 101 at ' out.txt || fail "no run-time error message: $(cat out.txt)"
expect_eq "$(cat coderapp.XYZ)" "earlier" "the earlier answer file"
[ -z "$(ls -A | grep '^\.')" ] || fail "partial file left behind: $(ls -A)"
echo "safe files: ok"
