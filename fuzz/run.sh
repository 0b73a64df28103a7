#!/usr/bin/env bash
# Builds a fuzzer (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for
# a bounded time on one core: the database file's reader (reader, seeds in tests/fuzz_corpus) or
# the reader of the record of unsaved changes (journal, seeds in tests/fuzz_journal_corpus).
#
# Usage: bash fuzz/run.sh [seconds, default 600] [reader|journal, default reader]
# New inputs that add coverage go to build/fuzz/corpus (build/fuzz/journal-corpus); a failing input
# is saved as build/fuzz/crash-* (copy it into the seeds as a regression case once it is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
target="${2:-reader}"
case "$target" in
reader) seeds=tests/fuzz_corpus corpus=build/fuzz/corpus dict=(-dict=fuzz/reader.dict) ;;
journal) seeds=tests/fuzz_journal_corpus corpus=build/fuzz/journal-corpus dict=() ;;
*) echo "unknown fuzzer: $target (reader or journal)" >&2; exit 2 ;;
esac
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "${target}_fuzzer"
mkdir -p "$corpus"
exec "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=8192 \
    "${dict[@]}" -artifact_prefix=build/fuzz/ -print_final_stats=1 \
    "$corpus" "$seeds"
