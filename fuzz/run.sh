#!/usr/bin/env bash
# Builds a fuzzer (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it for
# a bounded time on one core: the database file's reader (reader, seeds in tests/fuzz_corpus) or
# the reader of the record of unsaved changes (journal, seeds in tests/fuzz_journal_corpus), or the
# tool's scanner of a workbook's XML (xml, seeds in tests/fuzz_xml_corpus).
#
# Usage: bash fuzz/run.sh [seconds, default 600] [reader|journal|xml, default reader]
# New inputs that add coverage go to build/fuzz/corpus (build/fuzz/journal-corpus); a failing input
# is saved as build/fuzz/crash-* (copy it into the seeds as a regression case once it is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
target="${2:-reader}"
case "$target" in
reader) seeds=tests/fuzz_corpus corpus=build/fuzz/corpus dict=(-dict=fuzz/reader.dict) ;;
journal) seeds=tests/fuzz_journal_corpus corpus=build/fuzz/journal-corpus dict=() ;;
xml) seeds=tests/fuzz_xml_corpus corpus=build/fuzz/xml-corpus dict=(-dict=fuzz/xml.dict) ;;
*) echo "unknown fuzzer: $target (reader, journal or xml)" >&2; exit 2 ;;
esac
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "${target}_fuzzer"
mkdir -p "$corpus"
# Memory: the same target built without AddressSanitizer stays at 32-36 MB over 426,000 runs, while
# with it the process grew past 600 MB in a quarter of an hour: what grows is the sanitizer's
# quarantine of freed blocks (256 MB by default) and its allocator's caches, not the corpus or a
# leak of ours. A smaller quarantine keeps use-after-free detection for recent blocks and lets a
# firm limit stand, so that a real runaway allocation is reported instead of hidden in the growth.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}"
exec "build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=8192 \
    -rss_limit_mb=1536 -malloc_limit_mb=512 "${dict[@]}" -artifact_prefix=build/fuzz/ -print_final_stats=1 \
    "$corpus" "$seeds"
