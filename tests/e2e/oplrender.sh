# oplrender refuses an output that names its script (status 2, the script kept), renders a script of any
# length a block at a time (a WAV file too long for its 32-bit sizes is refused at once; a raw file meets
# the file-size limit long before the memory runs out), and a script it cannot read gets the system's
# reason, a folder named as one.
source "$(dirname "$0")/lib.bash"

oplrender=$TOOLS_DIR/oplrender/oplrender
attempt() { status=0; "$oplrender" "$@" >out.txt 2>err.txt || status=$?; }

printf 'end 10\n' >s.wav
ln -s s.wav link.wav
printf 'end 4294967295\n' >long.regs
mkdir folder.regs
while IFS='|' read -r expected said operands; do
  eval "attempt $operands"
  expect_eq "$status" "$expected" "status for $operands"
  expect_eq "$(head -n 1 err.txt)" "oplrender: $said" "stderr for $operands"
done <<'CASES'
2|OUT s.wav would overwrite the script s.wav|s.wav s.wav
2|OUT link.wav would overwrite the script s.wav|s.wav link.wav
2|OUT ./s.wav would overwrite the script s.wav|s.wav ./s.wav
2|long.regs: 4294967295 samples are more than a WAV file holds (2147483629); write a .pcm file|long.regs out.wav
1|folder.regs: cannot read: Is a directory|folder.regs out.wav
1|missing.regs: cannot open: No such file or directory|missing.regs out.wav
CASES
expect_eq "$(cat s.wav)" "end 10" "the script after the refusals"

set +e
(ulimit -f 8; exec "$oplrender" long.regs long.pcm 2>&1) | cat >err.txt
status=${PIPESTATUS[0]}
set -e
expect_eq "$status" 1 "status of a long raw render at the file-size limit"
expect_eq "$(cat err.txt)" "oplrender: cannot write long.pcm: File too large" "stderr of the long render"
expect_eq "$(ls -A)" "$(printf 'err.txt\nfolder.regs\nlink.wav\nlong.regs\nout.txt\ns.wav')" "the folder at the end"
echo "oplrender: ok"
