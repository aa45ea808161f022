# Shared by the radplay scripts: RAD v1 modules written byte by byte, and the onsets of the notes in a
# recording, in timer ticks.

# bytes HEX...: writes the bytes that the hex pairs name to stdout (spaces are ignored).
bytes() { printf "$(echo "$*" | tr -d ' \n' | sed 's/\(..\)/\\x\1/g')"; }

# module FILE FLAGS INSTRUMENTS ORDER PATTERN0 [PATTERN1 ...]: hex strings; the header and a 64-byte
# pattern table are added, the patterns stored in turn after the table. FLAGS bit 7 means a
# description, which then leads INSTRUMENTS (a 0 byte ending it).
module() {
  local file=$1 flags=$2 instruments=$3 order=$4; shift 4
  local head_hex ins_hex="${instruments// /}" ord_hex="${order// /}"
  head_hex=$(printf 'RAD by REALiTY!!' | od -An -tx1 -v | tr -d ' \n')10$flags
  local length=$(( (${#ord_hex}) / 2 ))
  local at=$(( (${#head_hex} + ${#ins_hex}) / 2 + 1 + length + 64 ))
  local table="" data="" p i
  i=0
  for p in "$@"; do
    p=${p// /}
    table+=$(printf '%02x%02x' $((at & 255)) $((at >> 8)))
    data+=$p
    at=$((at + ${#p} / 2))
    i=$((i + 1))
  done
  for (( ; i < 32; i++)); do table+=0000; done
  bytes "$head_hex$ins_hex$(printf '%02x' "$length")$ord_hex$table$data" >"$file"
}

# A short blip for timing: a pure sine (modulator silent) that decays away within three ticks.
# Register bytes: carrier/modulator 20h, 40h, 60h, 80h, then C0h and the two E0h.
blip="01 01 00 3F F8 F8 F8 F8 01 00 00"

tick_seconds=0.0199978 # the timer at 1193182 Hz / 23861
# A recording goes on for half a second once the program has ended, while the card's output settles.
play_out_samples=24858

# tick_samples TICKS: the fewest and the most samples a recording of a tune TICKS ticks long holds. The
# first tick comes within a tick of the start; the end adds the few ms that silencing the chip takes,
# and the card's play-out.
tick_samples() {
  awk -v t="$1" -v s="$tick_seconds" -v out="$play_out_samples" \
    'BEGIN { printf "%d %d\n", t * s * 49716 + out, ((t + 1) * s + 0.03) * 49716 + out }'
}

# onsets WAV: one line per onset, its time in ticks after the first, rounded. In 1-ms blocks of the
# 49,716 Hz samples: after near silence, the first block that rises above it, once the rise goes on to
# a clear level.
onsets() {
  tail -c +45 "$1" | od -An -td2 -v -w2 | awk -v tick="$tick_seconds" '
    BEGIN { quiet = 1 }
    { a = $1 < 0 ? -$1 : $1; if (a > peak) peak = a; if (++n % 50 == 0) { block(); peak = 0 } }
    function block() {
      if (peak < 200) { quiet = 1; rise = ""; return }
      if (!quiet) return
      if (rise == "") rise = (n - 50) / 49716
      if (peak < 2000) return
      if (first == "") first = rise
      printf "%d\n", int((rise - first) / tick + 0.5)
      quiet = 0
    }'
}
