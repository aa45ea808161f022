# Initials never lead outside the current directory, a full disk ends the program with a run-time
# error while the earlier answer file stays intact, and a read-only answer file is refused and kept.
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

# A read-only answer file. Root may write any file, so as root the program runs as user 65534 (nobody)
# in a folder of its own.
cd "$work" && mkdir readonly && cd readonly
printf 'earlier' >coderapp.RON
chmod 0444 coderapp.RON
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "safe files: ok (read-only file not tried: no setpriv to drop root)"; exit 0; }
  chmod o+x "$work"
  chown 65534:65534 . coderapp.RON
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
set +e
"${as_user[@]}" "$APPFORM" --display=none --keys='<Enter>RONHandy<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>' \
  >out.txt 2>err.txt
code=$?
set -e
expect_eq "$code" 5 "exit code on a read-only answer file"
grep -q '^Runtime error 5 at ' out.txt || fail "no run-time error message: $(cat out.txt)"
expect_eq "$(cat coderapp.RON)" "earlier" "the read-only answer file"
expect_eq "$(stat -c %a coderapp.RON)" 444 "the read-only file's mode"
expect_eq "$(ls -A)" "$(printf 'coderapp.RON\nerr.txt\nout.txt')" "the folder after the run"
echo "safe files: ok"
