#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz, writes the seed corpus from the codec and runs the
# relay fuzzer for a bounded time.
#   tools/fuzz.sh [seconds] [extra libFuzzer flags...]   (default 600 s; FUZZ_JOBS=n forks n workers)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "${SKIRMISH_JOBS:-4}" --target relay_fuzz relay_fuzz_seeds
corpus=$build/corpus
mkdir -p "$corpus" "$build/crashes"
"$build/relay_fuzz_seeds" "$corpus"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
jobs=${FUZZ_JOBS:-1}
args=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$build/crashes/")
if [ "$jobs" -gt 1 ]; then args+=(-fork="$jobs"); fi
exec "$build/relay_fuzz" "${args[@]}" "$@" "$corpus"
