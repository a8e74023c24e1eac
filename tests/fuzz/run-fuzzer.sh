#!/bin/sh
# Runs one harness for PEMTAR_FUZZ_SECONDS (20 by default) on a copy of its
# seed corpus, so a run never writes into the repository. An input that
# breaks the harness is printed, to be added to the corpus once fixed.
set -eu
fuzzer=$1
corpus=$2
seconds=${PEMTAR_FUZZ_SECONDS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/pemtar-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
cp -R "$corpus/." "$work/corpus/"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -artifact_prefix="$work/found/" -print_final_stats=1 "$work/corpus" || status=$?
for input in "$work/found"/*; do
  [ -e "$input" ] || continue
  echo "The input that broke it ($(basename "$input")), in base64:"
  base64 "$input"
done
exit "$status"
