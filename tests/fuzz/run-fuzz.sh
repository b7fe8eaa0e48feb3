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
exec "$fuzzer" -fork=1 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
