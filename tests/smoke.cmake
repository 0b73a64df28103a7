add_test(NAME smoke_real_window COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/smoke.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(smoke_real_window PROPERTIES TIMEOUT 60)
