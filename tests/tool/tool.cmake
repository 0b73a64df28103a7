# kvizomat-tool: the checker's rules (core/checks) and the tool's commands, CSV and all.
kv_add_qt_test(tool_checker_tests tool/checks_tests.cpp)

kv_add_qt_test(tool_command_tests tool/tool_tests.cpp)
target_link_libraries(tool_command_tests PRIVATE kvtool)
target_compile_definitions(tool_command_tests PRIVATE
    KV_TOOL_PROGRAM="$<TARGET_FILE:kvizomat-tool>")

# proveri --pravopis, with the real Serbian dictionary and over a counting fake on two threads.
kv_add_qt_test(tool_pravopis_tests tool/pravopis_tests.cpp)
target_link_libraries(tool_pravopis_tests PRIVATE kvtool)

# The tool's benchmark runs from start to end on a tiny database; its figures are not judged here.
if(KV_BUILD_BENCH)
    add_test(NAME tool_bench_smoke COMMAND tool_bench --small)
    set_tests_properties(tool_bench_smoke PROPERTIES
        TIMEOUT 120
        PASS_REGULAR_EXPRESSION "Izvezi as a program: [0-9.]+x the editor's open as a program"
        FAIL_REGULAR_EXPRESSION "not measured|did not end as expected|ERROR OCCURRED")
endif()

# Power cuts at every step of a save, of the record of changes and of the tool's import.
kv_add_qt_test(tool_power_cut_tests tool/power_cut_tests.cpp)
target_link_libraries(tool_power_cut_tests PRIVATE kvtool)

# The commands on a file changed under the editor that holds unsaved changes.
kv_add_qt_test(tool_changed_under_editor_tests tool/changed_under_editor_tests.cpp)
target_link_libraries(tool_changed_under_editor_tests PRIVATE kvtool)

# Workbooks (.xlsx, .ods) written and read back; the fixtures are zipped by the test with QuaZip.
kv_add_qt_test(tool_workbook_tests tool/workbook_tests.cpp)
target_link_libraries(tool_workbook_tests PRIVATE kvtool QuaZip::QuaZip)

# The scanner of a workbook's XML, its input read on a second thread.
kv_add_qt_test(tool_xmlstream_tests tool/xmlstream_tests.cpp)
target_link_libraries(tool_xmlstream_tests PRIVATE kvtool)

# The rows of an input read on a second thread and taken on the calling one.
kv_add_qt_test(tool_rowpipe_tests tool/rowpipe_tests.cpp)
target_link_libraries(tool_rowpipe_tests PRIVATE kvtool)

# These reach the paths where two threads work (the checks beside the similar pairs, the dictionary
# opened while the database is read, output made on two threads and written in order, an import's
# input read beside the taking of its rows, its warnings' checks beside the reading, a workbook's
# entry inflated beside its XML's scanning): scripts/test.sh runs them once more under
# ThreadSanitizer.
set_tests_properties(tool_checker_tests tool_command_tests tool_workbook_tests tool_pravopis_tests
                     tool_rowpipe_tests tool_xmlstream_tests PROPERTIES LABELS threads)

# Not a test of its own: the workbook code as a command, for scripts/office-roundtrip.sh, which
# runs a spreadsheet program over the workbooks (too heavy for the test suite).
add_executable(workbook_probe tool/workbook_probe.cpp)
target_link_libraries(workbook_probe PRIVATE test_support kvtool)

# The tool's .xlsx read by other readers (openpyxl; Gnumeric's ssconvert where it is installed),
# every row byte for byte. Skipped where openpyxl is missing (scripts/install-deps.sh installs it).
find_program(KV_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(KV_SYSTEM_PYTHON)
    add_test(NAME tool_workbook_second_reader
             COMMAND ${KV_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tool/second_reader.py
                     $<TARGET_FILE:workbook_probe> ${CMAKE_CURRENT_BINARY_DIR}/second_reader)
    set_tests_properties(tool_workbook_second_reader PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# Inputs made to take the tool's memory, refused by `uvezi` within a fixed bound.
kv_add_qt_test(tool_hostile_tests tool/hostile_tests.cpp)
target_link_libraries(tool_hostile_tests PRIVATE QuaZip::QuaZip)
target_compile_definitions(tool_hostile_tests PRIVATE KV_TOOL_PROGRAM="$<TARGET_FILE:kvizomat-tool>")
add_dependencies(tool_hostile_tests kvizomat-tool)
set_tests_properties(tool_hostile_tests PROPERTIES TIMEOUT 300)

# A writer's own sheet through `uvezi`: own columns and sheets left out, cells that are not texts.
kv_add_qt_test(tool_writer_sheet_tests tool/writer_sheet_tests.cpp)
target_link_libraries(tool_writer_sheet_tests PRIVATE kvtool QuaZip::QuaZip)
