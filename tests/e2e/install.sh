# The release installed into a fresh prefix: every file lands where GNUInstallDirs puts it, the installed
# programs run from elsewhere with nothing beside them (--version, a short run without a screen), the
# manual pages render without a warning, the desktop entries are valid, name the installed icon and
# start an installed program (the form in the home folder), the icons are RGBA PNG files of their
# sizes, and the documentation folder holds the copyright file and this version's changelog.
source "$(dirname "$0")/lib.bash"

"$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$work/prefix" >install.log || fail "cmake --install: $(cat install.log)"
prefix=$work/prefix
sizes=(16 22 24 32 48 64 128 256)
expected=()
for program in adintro appform radplay oplrender; do
  expected+=("bin/$program" "share/man/man1/$program.1.gz")
done
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x$size/apps/vyo.png"); done
expected+=(share/applications/adintro.desktop share/applications/appform.desktop)
expected+=(share/doc/vyo/copyright share/doc/vyo/changelog.gz)
expect_eq "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)" "$(printf '%s\n' "${expected[@]}" | sort)" \
  "installed files"

mkdir elsewhere && cd elsewhere
for program in adintro appform radplay oplrender; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  expect_eq "$(PATH="$prefix/bin:$PATH" "$program" --version | head -n 1)" "$program $VERSION" "$program --version"
done
"$prefix/bin/appform" --display=none --keys='<Up><Enter>' >out.txt || fail "installed appform ended with $?"
grep -q '^VyO appform' out.txt || fail "installed appform: no credit line"
"$prefix/bin/adintro" --display=none --keys='x' >out.txt || fail "installed adintro ended with $?"
grep -q 'Veylan Order WHQ' out.txt || fail "installed adintro: no end picture"
cd "$work"

for program in adintro appform radplay oplrender; do
  page=$prefix/share/man/man1/$program.1.gz
  gzip -t "$page" || fail "$program.1.gz is not gzip"
  warnings=$(zcat "$page" | groff -man -ww -z -K utf8 2>&1) || fail "groff failed on $program(1): $warnings"
  [ -z "$warnings" ] || fail "groff warns on $program(1): $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $program.1.gz"
  [ -z "$warnings" ] || fail "man warns on $program(1): $warnings"
  LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q '^EXIT STATUS' || fail "$program(1) has no EXIT STATUS"
done

# Each entry's Exec line is run as a menu would run it, from elsewhere, with stand-ins on PATH for the
# programs that write down which of them was started and in which folder. The lines quote as the shell
# does (double quotes, no escapes, no field codes), so the shell can run them.
mkdir home stand-ins
for program in adintro appform radplay oplrender; do
  printf '#!/bin/sh\necho "${0##*/} $(pwd)" >"%s/started"\n' "$work" >"stand-ins/$program"
  chmod +x "stand-ins/$program"
done
for entry in "$prefix"/share/applications/*.desktop; do
  name=$(basename "$entry")
  desktop-file-validate "$entry" || fail "$name is not a valid desktop entry"
  grep -qx 'Terminal=false' "$entry" || fail "$name would start in a terminal"
  grep -qx 'Icon=vyo' "$entry" || fail "$name names another icon"
  rm -f started
  (cd elsewhere && HOME=$work/home PATH=$work/stand-ins:$PATH eval "$(sed -n 's/^Exec=//p' "$entry")") ||
    fail "$name: its Exec line failed"
  read -r program folder <started || fail "$name starts none of the programs"
  [ -x "$prefix/bin/$program" ] || fail "$name starts $program, which is not installed"
  # The form saves its answers in the folder it runs in: from the menu, the home folder.
  if [ "$name" = appform.desktop ]; then expect_eq "$folder" "$work/home" "the folder $name starts appform in"; fi
done

# A PNG's IHDR holds the width and the height, big-endian, at bytes 16 and 20, then the bit depth and
# the colour type: 8 and 6, RGBA, for an icon with a see-through background.
for size in "${sizes[@]}"; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/vyo.png
  expect_eq "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" 89504e470d0a1a0a "$size x $size icon signature"
  expect_eq "$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')" \
    "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" "$size x $size icon size"
  expect_eq "$(od -An -tu1 -j24 -N2 "$icon" | tr -s ' ' | sed 's/^ //')" "8 6" "$size x $size icon depth and colour type"
done
doc=$prefix/share/doc/vyo
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -q '^License: GPL-2$' "$doc/copyright" || fail "the copyright file does not name the fonts' licence"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^vyo ($VERSION) " || fail "the changelog's newest entry is not $VERSION's"
echo "install: ok"
