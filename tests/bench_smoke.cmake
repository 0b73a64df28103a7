# The benchmark program, which is built only with KV_BUILD_BENCH, runs from start to end on tiny
# inputs: every benchmark gives a figure and every target line is printed. Its figures are not
# judged here: speed is for the benchmark itself to report.
if(KV_BUILD_BENCH)
    add_test(NAME bench_smoke COMMAND kv_bench --small)
    set_tests_properties(bench_smoke PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 120
        PASS_REGULAR_EXPRESSION "Peak memory with every level of the largest database read: [0-9.]+x the file"
        FAIL_REGULAR_EXPRESSION "not measured|ERROR OCCURRED|unexpected message box")
endif()

# The cost of the record of unsaved changes, likewise.
if(KV_BUILD_BENCH)
    add_test(NAME journal_bench_smoke COMMAND journal_bench --small)
    set_tests_properties(journal_bench_smoke PROPERTIES
        TIMEOUT 120
        PASS_REGULAR_EXPRESSION "One command with its record: [0-9.]+x the command without it"
        FAIL_REGULAR_EXPRESSION "not measured|ERROR OCCURRED")
endif()

# The end-to-end benchmark, likewise on tiny inputs: it starts its own X server (Xvfb) and window
# manager (openbox), drives the real window with key events and prints every target line.
if(KV_BUILD_BENCH)
    add_test(NAME e2e_bench_smoke COMMAND kv_e2e --small)
    set_tests_properties(e2e_bench_smoke PROPERTIES
        TIMEOUT 180
        PASS_REGULAR_EXPRESSION "Start-up, full database, end to end: [0-9.]+x the empty one"
        FAIL_REGULAR_EXPRESSION "not measured|did not finish|unexpected message box|cannot")
endif()
