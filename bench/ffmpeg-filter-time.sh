#!/bin/bash
# Sourced by the peer scripts: the time ffmpeg's lut3d filter (tetrahedral)
# spends on a raw 16-bit RGB clip, without decoding and output: the best of
# three runs over F frames, minus the best run with a null filter.
#
#   ffmpeg_lut3d_ms <raw image> <width> <height> <frames> <threads> <cube>
# prints milliseconds per frame.

ffmpeg_best_seconds() {
  local img="$1" w="$2" h="$3" frames="$4" threads="$5" filter="$6" best=1e9 t
  for _ in 1 2 3; do
    t=$(ffmpeg -hide_banner -nostdin -benchmark -threads "$threads" -filter_threads "$threads" \
          -filter_complex_threads "$threads" -f rawvideo -pix_fmt rgb48le -s "${w}x${h}" \
          -stream_loop $((frames - 1)) -i "$img" -vf "$filter" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}

ffmpeg_lut3d_ms() {
  local img="$1" w="$2" h="$3" frames="$4" threads="$5" cube="$6" with without
  with=$(ffmpeg_best_seconds "$img" "$w" "$h" "$frames" "$threads" "lut3d=file=$cube:interp=tetrahedral")
  without=$(ffmpeg_best_seconds "$img" "$w" "$h" "$frames" "$threads" "null")
  awk -v f="$frames" -v a="$with" -v b="$without" 'BEGIN { d = a - b; if (d <= 0) d = a; printf "%.2f", d * 1000 / f }'
}
