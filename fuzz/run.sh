#!/usr/bin/env bash
# Builds the reader fuzzer (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# it for a bounded time on one core, starting from the seed corpus in tests/fuzz_corpus.
#
# Usage: bash fuzz/run.sh [seconds, default 600]
# New inputs that add coverage go to build/fuzz/corpus; a failing input is saved as
# build/fuzz/crash-* (copy it into tests/fuzz_corpus as a regression case once it is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz --target reader_fuzzer
mkdir -p build/fuzz/corpus
exec build/fuzz/fuzz/reader_fuzzer -max_total_time="$seconds" -max_len=8192 \
    -dict=fuzz/reader.dict -artifact_prefix=build/fuzz/ -print_final_stats=1 \
    build/fuzz/corpus tests/fuzz_corpus
