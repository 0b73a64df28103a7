# The real program in a real X server, driven with real input.
find_program(KV_XVFB Xvfb)
find_program(KV_XDOTOOL xdotool)
if(NOT KV_XVFB OR NOT KV_XDOTOOL)
    message(WARNING "Xvfb or xdotool missing: the end-to-end tests will fail (scripts/install-deps.sh)")
endif()

add_test(NAME e2e_new_question_reopen_second_copy
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e.sh $<TARGET_FILE:kvizomat-editor>)
# The installed form is tested on the Debian package (scripts/check-package.sh, from
# scripts/test.sh): it needs root, to install the package and to add users.
set_tests_properties(e2e_new_question_reopen_second_copy PROPERTIES TIMEOUT 300 LABELS e2e)

find_program(KV_OPENBOX openbox)
if(NOT KV_OPENBOX)
    message(WARNING "openbox missing: the end-to-end tests under a window manager will fail (scripts/install-deps.sh)")
endif()
add_test(NAME e2e_message_boxes
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_boxes.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_message_boxes PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_question_dialog_frame
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_dialog.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_question_dialog_frame PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_unsaved_changes_after_kill
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_journal.sh $<TARGET_FILE:kvizomat-editor>
                 $<TARGET_FILE:kvizomat-tool>)
set_tests_properties(e2e_unsaved_changes_after_kill PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_undo_delete_all
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_undo.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_undo_delete_all PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_keyboard_only
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_keyboard.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_keyboard_only PROPERTIES TIMEOUT 300 LABELS e2e)
add_test(NAME e2e_spelling
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_spelling.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_spelling PROPERTIES TIMEOUT 300 LABELS e2e)

# The program as a Wayland client of weston (nested in Xvfb): keys after a message box. Skipped
# where weston or Qt's Wayland plugin is missing.
add_test(NAME e2e_wayland_keys_after_box
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_wayland.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_wayland_keys_after_box PROPERTIES TIMEOUT 300 LABELS e2e SKIP_RETURN_CODE 77)
add_test(NAME e2e_find_question
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_find.sh $<TARGET_FILE:kvizomat-editor>)
set_tests_properties(e2e_find_question PROPERTIES TIMEOUT 300 LABELS e2e)
