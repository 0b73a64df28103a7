# The benchmark program, which is built only with KV_BUILD_BENCH, runs from start to end on tiny
# inputs: every benchmark gives a figure and every target line is printed. Its figures are not
# judged here: speed is for the benchmark itself to report.
if(KV_BUILD_BENCH)
    add_test(NAME bench_smoke COMMAND kv_bench --small)
    set_tests_properties(bench_smoke PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 120
        PASS_REGULAR_EXPRESSION "Peak memory after opening the full database: [0-9.]+x its floor"
        FAIL_REGULAR_EXPRESSION "not measured|ERROR OCCURRED|unexpected message box")
endif()
