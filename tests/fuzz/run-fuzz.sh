#!/usr/bin/env bash
# Runs the plugMain fuzz target for VEILRUN_FUZZ_SECONDS (default 90) from the seed corpus in this
# folder; what it finds on the way goes into a scratch corpus, never into the repository. A wrong
# answer or a sanitizer report ends the run with the input that caused it (in the scratch folder).
#   run-fuzz.sh FUZZER [SCRATCH]
set -euo pipefail
fuzzer=$(realpath "$1")
scratch=$(realpath -m "${2:-$(dirname "$fuzzer")/fuzz-scratch}")
seconds=${VEILRUN_FUZZ_SECONDS:-90}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$scratch/corpus" "$scratch/crashes"
echo "plugMain fuzz: $seconds s from $(ls "$seeds" | wc -l) seeds (VEILRUN_FUZZ_SECONDS sets the time)"
cd "$scratch"
# One job process after another (-fork=1): the process's memory, which grows with every shader
# compiled under AddressSanitizer, starts afresh with each job, so that long runs stay in bounds.
# No leak check per input: LeakSanitizer stops the world while Mesa's rasteriser threads run, and its
# tracer has crashed on that here (and it cut the run to a few thousand inputs). Leaks are checked by
# the suite under AddressSanitizer, whose instance-lives test makes and frees instances the same way.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec "$fuzzer" -detect_leaks=0 -fork=1 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
