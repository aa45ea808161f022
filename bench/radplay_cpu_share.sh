#!/usr/bin/env bash
# The CPU share of radplay playing in realtime to a sound card: SDL's dummy audio driver stands in for
# the card (it pulls samples at the device's pace, so the resampler and the audio thread do their
# work), and the share is the process's user and system time over the wall time it ran.
#   bench/radplay_cpu_share.sh build/apps/radplay/radplay build/apps/adintro/intro.rad [SECONDS]
# It needs GNU time (Debian package time).
set -euo pipefail
radplay=${1:?usage: $0 RADPLAY MODULE.rad [SECONDS]}
module=${2:?usage: $0 RADPLAY MODULE.rad [SECONDS]}
seconds=${3:-10}

times=$(mktemp)
trap 'rm -f "$times"' EXIT
/usr/bin/time -o "$times" -f '%e %U %S' env SDL_AUDIODRIVER=dummy "$radplay" "$module" --audio=auto \
  --speed=realtime --seconds="$seconds" >/dev/null
read -r wall user system <"$times"
awk -v w="$wall" -v u="$user" -v s="$system" \
  'BEGIN { printf "radplay realtime: %.2f s wall, %.2f s CPU, %.1f %% of a core\n", w, u + s, 100 * (u + s) / w }'
