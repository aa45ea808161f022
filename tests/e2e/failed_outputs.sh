# An output the person asked for that cannot be written (a screenshot, a dump, a recording) is a
# message naming the program and the path, and exit status 74 when the program itself ended with 0;
# the program's own non-zero code wins. A refused answer file says the system's reason on stderr too.
# A failed output leaves its path as it was (an earlier file, a link and the file it names, a device),
# and the file-size limit is such a failure, never a silent death.
source "$(dirname "$0")/rad_lib.bash"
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

# A device at the path is written in place and stays (a full one refuses the screenshot).
if mknod full c 1 7 2>/dev/null; then
  run --keys='<Up><Enter>' --screenshot=full
  expect_eq "$status" 74 "status when the device is full"
  expect_said 'appform: cannot save the screenshot: full: No space left on device'
  [ -c full ] || fail "the device at the screenshot's path is gone: $(ls -l full 2>&1)"
  rm full
fi
run --keys='<Up><Enter>' --screenshot=/dev/null --record=/dev/null
expect_eq "$status" 0 "status when every output goes to /dev/null ($(cat err.txt))"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# The file-size limit (ulimit -f, in 1024-byte blocks), met at once or part of the way: each program
# says which output it could not write and why, with its status, and the path keeps what it held. The
# program's stderr goes through a pipe, which the limit does not touch.
limited() { # BLOCKS PROGRAM ARGUMENTS...
  local blocks=$1; shift
  set +e
  (ulimit -f "$blocks"; exec "$@" 2>&1 >/dev/null) | cat >err.txt
  status=${PIPESTATUS[0]}
  set -e
}
module tune.rad 06 "01 $blip 00" "00" "00 80 41 10  85 80 41 1D 00"
printf '0 20 01\n0 a0 98\n0 b0 31\nend 100000\n' >tone.regs
oplrender=$TOOLS_DIR/oplrender/oplrender
intro=("$ADINTRO" --display=none --keys='<wait:1>x')
while IFS='|' read -r blocks file expected said command; do
  printf 'earlier' >"$file"
  eval "limited $blocks $command"
  case=$(printf 'ulimit -f %s, %s' "$blocks" "$command")
  expect_eq "$status" "$expected" "$case: status ($(cat err.txt))"
  grep -qx -- "$said" err.txt || fail "$case: stderr: expected '$said', got '$(cat err.txt)'"
  expect_eq "$(cat "$file")" earlier "$case: the earlier $file"
  [ -z "$(ls -A | grep '^\.')" ] || fail "$case: temporary file left: $(ls -A)"
  rm "$file"
done <<'CASES'
0|r.wav|74|adintro: the recording is incomplete: cannot write r.wav: File too large|"${intro[@]}" --record=r.wav
8|r.wav|74|adintro: the recording is incomplete: cannot write r.wav: File too large|"${intro[@]}" --record=r.wav
0|v.mkv|74|adintro: the video capture failed: v.mkv: cannot write: File too large|"${intro[@]}" --video=v.mkv
8|v.mp4|74|adintro: the video capture failed: v.mp4: cannot write: File too large|"${intro[@]}" --video=v.mp4
0|s.png|74|adintro: cannot save the screenshot: s.png: File too large|"${intro[@]}" --screenshot=s.png
1|d.bin|74|appform: cannot write the dump: d.bin: File too large|"$APPFORM" --display=none --keys='<dump:d.bin><Up><Enter>'
0|t.wav|74|radplay: the recording is incomplete: cannot write t.wav: File too large|"$RADPLAY" tune.rad --audio=none --record=t.wav
8|t.wav|74|radplay: the recording is incomplete: cannot write t.wav: File too large|"$RADPLAY" tune.rad --audio=none --seconds=1 --record=t.wav
0|coderapp.XYZ|101|appform: coderapp.XYZ: File too large|"$APPFORM" --display=none --keys='<Enter>XYZHandy<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>'
0|o.wav|1|oplrender: cannot write o.wav: File too large|"$oplrender" tone.regs o.wav
8|o.pcm|1|oplrender: cannot write o.pcm: File too large|"$oplrender" tone.regs o.pcm
CASES

# Through a link: the link stays, and so does the file it names.
printf 'earlier' >kept.png
ln -s kept.png link.png
limited 1 "$APPFORM" --display=none --keys='<Up><Enter>' --screenshot=link.png
expect_eq "$status" 74 "status of a screenshot through a link"
expect_eq "$(readlink link.png)" kept.png "the link"
expect_eq "$(cat kept.png)" earlier "the file the link names"

# A capture begun for a run that a front end then refuses leaves the earlier file.
printf 'earlier' >refused.mkv
set +e
env -u DISPLAY "$ADINTRO" --display=window --video=refused.mkv >/dev/null 2>err.txt; status=$?
set -e
expect_eq "$status" 1 "status when the window cannot be had"
expect_eq "$(cat refused.mkv)" earlier "the earlier capture of a refused run"
[ -z "$(ls -A | grep '^\.')" ] || fail "temporary file left by the refused run: $(ls -A)"
echo "failed outputs: ok"
