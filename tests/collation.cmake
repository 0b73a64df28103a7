# The sort order under the collation locale the environment names.
kv_add_qt_test(collation_locale_tests ${CMAKE_CURRENT_SOURCE_DIR}/collation_locale_tests.cpp)
target_link_libraries(collation_locale_tests PRIVATE core)
