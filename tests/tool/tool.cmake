# kvizomat-tool: the checker's rules (core/checks) and the tool's commands, CSV and all.
kv_add_qt_test(tool_checker_tests tool/checks_tests.cpp)

kv_add_qt_test(tool_command_tests tool/tool_tests.cpp)
target_link_libraries(tool_command_tests PRIVATE kvtool)
target_compile_definitions(tool_command_tests PRIVATE
    KV_TOOL_PROGRAM="$<TARGET_FILE:kvizomat-tool>")
