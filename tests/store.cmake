# The question store: records, lists, the database file.
kv_add_gtest(store_list_tests ${CMAKE_CURRENT_SOURCE_DIR}/store_list_tests.cpp)
target_link_libraries(store_list_tests PRIVATE core)

kv_add_gtest(store_file_tests ${CMAKE_CURRENT_SOURCE_DIR}/store_file_tests.cpp)
target_link_libraries(store_file_tests PRIVATE core)

kv_add_gtest(store_save_tests ${CMAKE_CURRENT_SOURCE_DIR}/store_save_tests.cpp)
target_link_libraries(store_save_tests PRIVATE core)
