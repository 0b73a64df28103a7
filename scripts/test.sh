#!/usr/bin/env bash
# Installs what is needed, builds the editor and its tests, and runs the whole suite twice: once as
# it is, once built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer. Between
# the two, builds the Debian package, checks it and tests it installed (scripts/check-package.sh).
# Last, the tests of the paths where two threads work run built with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_BENCH=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure
bash scripts/check-package.sh

# The sanitizers stop at the first fault. Leaks that libraries outside the project make (fonts,
# X connection) are listed in scripts/lsan.supp; the project's own code is never listed there.
# Exported before the build too: the build runs the test programs to list their tests.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure

# The tests that reach the paths where two threads work (ctest label "threads"), once more built
# with ThreadSanitizer, which stops at the first data race. What Qt's own threads do is listed in
# scripts/tsan.supp (Qt is not built with the sanitizer); a test that forks a child which then
# starts threads (an export killed halfway) is let go on.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan.supp"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE_THREAD=ON
cmake --build build/tsan --target collation_tests database_save_tests search_tests search_index_tests \
    similar_tests \
    tool_checker_tests tool_command_tests tool_workbook_tests tool_pravopis_tests tool_rowpipe_tests \
    tool_xmlstream_tests \
    kvizomat-tool
ctest --test-dir build/tsan -L threads --output-on-failure
