# The platform layer: the Windows-1250 table.
kv_add_gtest(platform_cp1250_tests ${CMAKE_CURRENT_SOURCE_DIR}/platform_cp1250_tests.cpp)
target_link_libraries(platform_cp1250_tests PRIVATE core)
