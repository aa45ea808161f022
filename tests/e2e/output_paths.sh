# Two outputs of one run naming one file, or an output naming the key script file the run reads, are
# refused before anything runs: status 2, one line naming both, and nothing written. Names are
# compared by the file they reach (./x, a link, a folder and back); a device takes any number of them.
source "$(dirname "$0")/lib.bash"

printf '<Up><Enter>' >keys.txt
printf 'earlier' >old.wav
ln -s later.wav link.wav
mkdir folder
while IFS='|' read -r said options; do
  set +e
  eval "\"\$APPFORM\" --display=none $options" >out.txt 2>err.txt; status=$?
  set -e
  expect_eq "$status" 2 "status for $options"
  expect_eq "$(cat err.txt)" "appform: $said" "stderr for $options"
  [ ! -s out.txt ] || fail "$options: the program ran: $(head -n 3 out.txt)"
  expect_eq "$(ls -A)" "$(printf 'err.txt\nfolder\nkeys.txt\nlink.wav\nold.wav\nout.txt')" "the folder after $options"
  expect_eq "$(cat old.wav) $(cat keys.txt)" "earlier <Up><Enter>" "the files after $options"
done <<'CASES'
--record=s.mkv and --video=s.mkv name the same file|--keys='<Up><Enter>' --video=s.mkv --record=s.mkv
--video=s.mkv and --screenshot=./s.mkv name the same file|--keys='<Up><Enter>' --video=s.mkv --screenshot=./s.mkv
--record=old.wav and --screenshot=folder/../old.wav name the same file|--keys='<Up><Enter>' --record=old.wav --screenshot=folder/../old.wav
--record=link.wav and --screenshot=later.wav name the same file|--keys='<Up><Enter>' --record=link.wav --screenshot=later.wav
--record=keys.txt and --keys=@keys.txt name the same file|--keys=@keys.txt --record=keys.txt
--record=old.wav and <shot:old.wav> in the key script name the same file|--keys='<shot:old.wav><Up><Enter>' --record=old.wav
--screenshot=s.png and <dump:./s.png> in the key script name the same file|--keys='<dump:./s.png><Up><Enter>' --screenshot=s.png
CASES

# A key script's own shots may share a path, and /dev/null takes every output.
"$APPFORM" --display=none --keys='<shot:a.png><Down><shot:a.png><Up><Up><Enter>' --record=/dev/null \
  --screenshot=/dev/null >out.txt 2>err.txt || fail "shots sharing a path: exit code $? ($(cat err.txt))"
[ -s a.png ] || fail "no shot at a.png"
echo "output paths: ok"
