#!/usr/bin/env bash
# Runs a fuzz target for SECONDS from its seed corpus in corpus/NAME (NAME: the target's file name
# without _fuzz); what it finds on the way goes into a scratch corpus, never into the repository. A
# failed check or a sanitizer report ends the run with the input that caused it (in the scratch
# folder's crashes/).
#   run-fuzz.sh FUZZER SECONDS [SCRATCH]
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=$2
name=$(basename "$fuzzer")
name=${name%_fuzz}
scratch=$(realpath -m "${3:-$(dirname "$fuzzer")/fuzz-scratch/$name}")
seeds=$(cd "$(dirname "$0")" && pwd)/corpus/$name
mkdir -p "$scratch/corpus" "$scratch/crashes"
echo "$name fuzz: $seconds s from $(ls "$seeds" | wc -l) seeds"
cd "$scratch"
if [ "$name" = plugmain ]; then
    # One job process after another (-fork=1): the process's memory, which grows with every shader
    # compiled under AddressSanitizer, starts afresh with each job, so that long runs stay in bounds.
    # No leak check per input: LeakSanitizer stops the world while Mesa's rasteriser threads run, and
    # its tracer has crashed on that here (and it cut the run to a few thousand inputs). Leaks are
    # checked by the suite under AddressSanitizer, whose instance-lives test makes and frees instances
    # the same way.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    exec "$fuzzer" -detect_leaks=0 -fork=1 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
fi
# The host's parsers: one process, leaks checked on every input.
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$scratch/crashes/" "$scratch/corpus" "$seeds"
