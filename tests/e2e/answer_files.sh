# Filling each questionnaire writes exactly its labelled lines; filling one twice keeps the second answers.
source "$(dirname "$0")/lib.bash"

# Coder: initials ABC in full, every other answer ended by Enter where the field is longer than one cell.
"$APPFORM" --display=none \
  --keys='<Enter>ABCHandy<Enter>Real Name<Enter>me@example.org<Enter>C, asm<Enter>YN<Esc>12<Up><Enter>' \
  >stdout.txt 2>stderr.txt || fail "coder run ended with $?"
printf 'Handle: Handy\r\r\nReal name: Real Name\r\r\nEmail: me@example.org\r\r\nLang: C, asm\r\r\nShare code? Y\r\nCode sound? N\r\nHelp others? \033\r\nCoding for: 12\r\n' >expected
cmp coderapp.ABC expected || fail "coderapp.ABC: $(hex coderapp.ABC)"
head -n 1 stdout.txt | grep -q '^VyO appform' || fail "no credit line on the top row: $(head -n 1 stdout.txt)"

# Musician: initials ended by Enter after two characters (the 13 stays out of the file name).
"$APPFORM" --display=none \
  --keys='<Down><Enter>mu<Enter>Tune<Enter>Real<Enter>t@example.org<Enter>RADchip<Enter>alone<Enter>Y<Up><Enter>' \
  >/dev/null 2>&1 || fail "musician run"
printf 'Handle: Tune\r\r\nReal name: Real\r\r\nEmail: t@example.org\r\r\nFormat: RAD\r\nStyle: chip\r\r\nAlone? alone\r\r\nUses own samples? Y\r\n' >expected
cmp musoapp.mu expected || fail "musoapp.mu: $(hex musoapp.mu)"

# Distro, twice with the same initials: the second answers stay.
for handle in First Second; do
  "$APPFORM" --display=none \
    --keys="<Down><Down><Enter>BBS$handle<Enter>Board<Enter>555<Enter>556<Enter>UK<Enter>North<Enter>4<Enter>1/9540<Enter>FTP<Up><Enter>" \
    >/dev/null 2>&1 || fail "bbs run $handle"
done
printf 'Handle: Second\r\r\nBBS name: Board\r\r\nBBS number: 555\r\r\nVoice number: 556\r\r\nCountry: UK\r\r\nArea: North\r\r\nNodes: 4\r\r\nUp for: 1/95\r\nCallers PD: 40\r\r\nGet files: FTP\r\n' >expected
cmp bbsapp.BBS expected || fail "bbsapp.BBS: $(hex bbsapp.BBS)"
expect_eq "$(ls -A | grep -c app)" 3 "answer files"
echo "answer files: ok"
