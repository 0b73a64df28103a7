# Tests of this area are declared here.
# The new-question and change-question commands, through the main window and the entry dialog.
kv_add_qt_test(question_commands_tests question_commands_tests.cpp)
target_link_libraries(question_commands_tests PRIVATE mainwindow)
