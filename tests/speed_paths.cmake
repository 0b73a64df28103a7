# The fast paths of the store and the list: texts that point into the file's bytes, levels written
# in runs, and the sort that collates only as far as it must.
kv_add_gtest(compact_store_tests ${CMAKE_CURRENT_SOURCE_DIR}/compact_store_tests.cpp)
target_link_libraries(compact_store_tests PRIVATE core)

kv_add_gtest(collation_order_tests ${CMAKE_CURRENT_SOURCE_DIR}/collation_order_tests.cpp)
target_link_libraries(collation_order_tests PRIVATE core)
