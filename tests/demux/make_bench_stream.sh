#!/usr/bin/env bash
# Makes the benchmark's 60-second 19.39 Mbit/s transport stream (about 145 MB) with ffmpeg.
# Never committed: it goes into the build tree. Usage: make_bench_stream.sh [output.ts]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build/bench-data/big.ts}
mkdir -p "$(dirname "$out")"
if [ -s "$out" ]; then
  echo "$out exists"
  exit 0
fi
ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -f lavfi -i sine -t 60 \
  -c:v mpeg2video -b:v 15M -c:a ac3 -f mpegts -muxrate 19392658 "$out.part"
mv "$out.part" "$out"
ls -l "$out"
