# Tests of this area are declared here.
kv_add_qt_test(list_commands_tests list_commands_tests.cpp)
target_link_libraries(list_commands_tests PRIVATE mainwindow)
kv_add_qt_test(category_picker_tests category_picker_tests.cpp)
target_link_libraries(category_picker_tests PRIVATE mainwindow)
