# Screen dumps and screenshots: the menu and each form as the program shows them.
source "$(dirname "$0")/lib.bash"

"$APPFORM" --display=none --keys='<dump:menu.bin><shot:menu.png><Enter><dump:coder.bin><shot:coder.png>ABC<Ctrl-Break>' \
  >/dev/null 2>&1 || true
expect_eq "$(stat -c %s menu.bin)" 8000 "menu dump size (50 rows of 160 bytes)"
expect_eq "$(stat -c %s coder.bin)" 8000 "coder dump size"
# The menu items stand at column 35 of rows 30-33, Coder highlighted (yellow on light grey).
first=$(dd if=menu.bin bs=1 skip=$(( (30 * 80 + 35) * 2 )) count=2 2>/dev/null | od -An -tx1 | tr -d ' \n')
expect_eq "$first" "437e" "Coder's first cell"
for png in menu.png coder.png; do
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG"
done
echo "screens: ok"
