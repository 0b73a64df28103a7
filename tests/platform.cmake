# The platform layer: the Windows-1250 table.
kv_add_gtest(platform_cp1250_tests ${CMAKE_CURRENT_SOURCE_DIR}/platform_cp1250_tests.cpp)
target_link_libraries(platform_cp1250_tests PRIVATE core)

# The real message box, worked with keys and close requests.
kv_add_qt_test(messagebox_dialog_tests ${CMAKE_CURRENT_SOURCE_DIR}/messagebox_dialog_tests.cpp)
target_link_libraries(messagebox_dialog_tests PRIVATE gui_platform)
