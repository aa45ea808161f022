# Text from outside never drives the terminal: a name the applicant typed, a path or an option from the
# command line and a module's file name reach stderr with every control character (C0, DEL, C1) and every
# byte that is no UTF-8 shown as U+FFFD, and the rest as written.
source "$(dirname "$0")/lib.bash"

# said PROGRAM-OUTPUT LINE: stderr holds exactly LINE, and no byte of a control character at all.
said() {
  grep -qxF -- "$2" "$1" || fail "stderr: expected '$2', got '$(cat -v "$1")'"
  ! LC_ALL=C grep -q $'[\x01-\x09\x0B-\x1F\x7F]\|\xC2[\x80-\x9F]' "$1" || fail "a control character: $(cat -v "$1")"
}
try() { "$@" >out.txt 2>err.txt || true; }

# The initials ┬¢ are the bytes C2 9B, which UTF-8 reads as CSI; a folder of that name refuses the file.
mkdir $'coderapp.\xC2\x9B'
try "$APPFORM" --display=none --keys='<Enter>┬¢<Enter>Handy<Enter><Enter><Enter><Enter>YYY1<Enter><Up><Enter>'
said err.txt 'appform: coderapp.�: Is a directory'

try "$APPFORM" --display=none --keys='<Up><Enter>' --screenshot=$'missing/\e]0;owned\a.png'
said err.txt 'appform: cannot save the screenshot: missing/�]0;owned�.png: No such file or directory'
try "$APPFORM" --display=none --keys=@$'\e[2J\xFF'
said err.txt 'appform: --keys=@�[2J�: cannot read the key script: No such file or directory'
try "$ADINTRO" --display=none $'--\e[31mred'
said err.txt "adintro: unknown option '--�[31mred'"
try "$APPFORM" --display=none --keys='<Up><Enter>' --record=$'missing/\xC2\x9B2J.wav'
said err.txt 'appform: cannot record: cannot create missing/�2J.wav: No such file or directory'

# radplay says what it says through the same messages.
try "$RADPLAY" --audio=none $'no\e[31m.rad'
said err.txt 'radplay: no�[31m.rad: cannot open it: No such file or directory'
try "$RADPLAY" --audio=none a.rad $'b\x9B.rad'
said err.txt 'radplay: b�.rad: cannot open it: No such file or directory'
echo "outside text: ok"
