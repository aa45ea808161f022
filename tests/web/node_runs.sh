#!/usr/bin/env bash
# Each program of the web build run under node, fast, with a key script, against the desktop build run
# the same way: the same recording sample for sample, the same shots pixel for pixel, the same answer
# file byte for byte, the same exit status. And each program's download (.wasm and .js, compressed)
# within MOST_DOWNLOAD_BYTES.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run NAME PROGRAM SCRIPT [FOLDER]: both builds in folders of their own, with a recording and a shot at
# the end; a FOLDER named is made in each first.
run() {
  local name=$1 program=$2 script=$3 folder=${4:-} desktop
  desktop=DESKTOP_${program^^}
  mkdir -p "$work/$name/web" "$work/$name/desktop"
  [ -z "$folder" ] || mkdir "$work/$name/web/$folder" "$work/$name/desktop/$folder"
  local webStatus=0 desktopStatus=0
  (cd "$work/$name/web" && node "$SITE_DIR/$program.js" --display=none --speed=fast --keys="$script" \
    --record=sound.wav --screenshot=end.png >/dev/null) || webStatus=$?
  (cd "$work/$name/desktop" && "${!desktop}" --display=none --speed=fast --keys="$script" \
    --record=sound.wav --screenshot=end.png >/dev/null) || desktopStatus=$?
  [ "$webStatus" = "$desktopStatus" ] || fail "$name: exit status $webStatus under node, $desktopStatus on the desktop"
  local files
  files=$(cd "$work/$name/desktop" && ls)
  [ "$files" = "$(cd "$work/$name/web" && ls)" ] || fail "$name: node wrote $(cd "$work/$name/web" && ls | tr '\n' ' '), the desktop $files"
  for file in $files; do
    [ "$file" != "$folder" ] || continue
    case $file in
      *.png)
        cmp -s <(pngtopnm "$work/$name/web/$file") <(pngtopnm "$work/$name/desktop/$file") ||
          fail "$name: $file differs in its pixels" ;;
      *)
        cmp -s "$work/$name/web/$file" "$work/$name/desktop/$file" || fail "$name: $file differs" ;;
    esac
  done
  echo "$name: $(echo $files)"
}

run intro adintro '<wait:2.5><shot:zoom1.png><wait:4><shot:zoom2.png>x'
run form appform '<Enter>ABCHandy<Enter>Real Name<Enter>me@example.org<Enter>C<Enter>YYY12<Up><Enter>'
# Ctrl-Break in the middle of the form: the runtime's own end, status 255.
run form-broken appform '<Enter>AB<wait:0.5><Ctrl-Break>'
# An answer file that cannot be written: the runtime's error on the screen (in the shot), its status.
run form-unwritable appform '<Enter>ABCHandy<Enter>Real Name<Enter>me@example.org<Enter>C<Enter>YYY12<Up><Enter>' coderapp.ABC

# The download that people get (a checked build carries its checks, and is not for them).
if [ -n "${MOST_DOWNLOAD_BYTES:-}" ]; then
  for program in adintro appform; do
    bytes=$(($(gzip -9c "$SITE_DIR/$program.wasm" | wc -c) + $(gzip -9c "$SITE_DIR/$program.js" | wc -c)))
    echo "$program: $bytes bytes compressed"
    [ "$bytes" -le "$MOST_DOWNLOAD_BYTES" ] ||
      fail "$program's .wasm and .js come to $bytes bytes compressed, more than $MOST_DOWNLOAD_BYTES"
  done
fi

[ "$failures" = 0 ]
