# --video from the command line: a fast capture at a terminal shows its progress on one line of stderr
# and clears it, says nothing when stderr is no terminal, and the file is a Matroska file; a file name
# of another kind or a frame size beyond what the encoders take is a bad command line (2), a capture that
# cannot be made an output error (74).
source "$(dirname "$0")/lib.bash"

# stderr a terminal (script(1) gives the program one), stdout a file.
script -qec "\"$APPFORM\" --display=none --video=tty.mkv --keys='<Up><Enter>' >out.txt" /dev/null >tty.txt ||
  fail "capture at a terminal: exit code $?"
grep -q $'\rappform: capturing tty.mkv: [0-9.]* s, [0-9.]* x real time' tty.txt ||
  fail "no progress line: $(od -c tty.txt | head -5)"
[ "$(tail -c 4 tty.txt | od -An -c | tr -d ' ')" = '\r033[K' ] || fail "the progress line is not cleared at the end"
expect_eq "$(head -c 4 tty.mkv | od -An -tx1 | tr -d ' ')" 1a45dfa3 "EBML magic of the capture"

"$APPFORM" --display=none --video=quiet.mkv --keys='<Up><Enter>' >out.txt 2>err.txt || fail "capture: exit code $?"
[ ! -s err.txt ] || fail "said something with stderr not a terminal: $(cat err.txt)"
cmp tty.mkv quiet.mkv || fail "the progress line changed the capture"

set +e
"$APPFORM" --display=none --video=form.avi --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 2 "exit code for a .avi"
grep -q "^appform: --video takes a file ending in .mkv or .mp4, not 'form.avi'" err.txt || fail "message: $(cat err.txt)"

set +e
"$APPFORM" --display=none --video=huge.mkv --video-size=8192x8192 --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 2 "exit code for a frame size beyond what the encoders take"
grep -q "^appform: --video-size takes WxH, even numbers, W from 16 to 3840 and H from 16 to 2880, not '8192x8192'" \
  err.txt || fail "message: $(cat err.txt)"
[ ! -e huge.mkv ] || fail "a capture was begun at 8192x8192"

set +e
"$APPFORM" --display=none --video=no/such/dir/form.mp4 --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 74 "exit code when the capture cannot be created"
grep -q '^appform: cannot capture video: no/such/dir/form.mp4: ' err.txt || fail "message: $(cat err.txt)"
echo "video: ok"
