# The about box: the credits' motion without a window, and the box itself.
kv_add_qt_test(about_animation_tests about_animation_tests.cpp)
target_link_libraries(about_animation_tests PRIVATE about)

kv_add_qt_test(about_box_tests about_box_tests.cpp)
target_link_libraries(about_box_tests PRIVATE about mainwindow)
