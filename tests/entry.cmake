# The question entry dialog.
kv_add_qt_test(entry_dialog_tests entry_dialog_tests.cpp)
target_link_libraries(entry_dialog_tests PRIVATE entry)
