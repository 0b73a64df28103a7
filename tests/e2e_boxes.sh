#!/usr/bin/env bash
# The message boxes of the real program under a real window manager (openbox), worked with real
# keys: a box asks for no minimise or maximise button and, minimised all the same, comes back with
# the main window; a Yes/No box outlives Esc and Alt+F4 and answers to D and N with or without Alt; the
# Yes/No/Cancel box asked before leaving takes Esc, Alt+F4 and O as Cancel; the warning of a question
# already written takes Enter as No. Each answer is checked against the bytes of pitanja_user.dat.
#
# Usage: e2e_boxes.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x
start_wm

cp "$exe" "$dir/kvizomat-editor"
q1=("Prvo pitanje?" "a" "b" "c" "d" "" "" "" "")
q2=("Drugo pitanje?" "a" "b" "c" "d" "" "" "" "")
q3=("Treće pitanje?" "a" "b" "c" "d" "" "" "" "Sport")
db_file "$dir/all.dat" 3 0 0 0 "${q1[@]}" "${q2[@]}" "${q3[@]}"
db_file "$dir/two.dat" 2 0 0 0 "${q2[@]}" "${q3[@]}"
db_file "$dir/one.dat" 1 0 0 0 "${q3[@]}"
cp "$dir/all.dat" "$dir/pitanja_user.dat"
(cd "$dir" && exec ./kvizomat-editor >"$dir/app.log" 2>&1) &
app=$!
pids+=("$app")
main=$(wait_window "$app" "Kvizomat Editor 0.4")

# Selects the first row of the list: a click below the menu bar (about 20), the filter bar (41)
# and the header line (about 19), in the middle of the 17-pixel row.
select_first_row() {
    focus "$main"
    click_at "$main" 60 $((20 + 41 + 19))
}

# A close request that must do nothing. Openbox turns Alt+F4 into a close request to the focused
# box; nothing shows whether it has arrived, so the next key waits a moment for it.
alt_f4_and_settle() {
    xdotool key alt+F4
    sleep 0.5
}

# --- a box asks for no minimise or maximise, above the main window; minimised anyway (openbox
# offers it whatever the hints say), by itself or with the main window, it comes back with it ------
select_first_row
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
plain_box_hints "$box" 0 "the delete question"
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")\$" ||
    fail "the delete question is not transient for the main window"
minimise_and_wait_back "$box" "$box" "$main"
minimise_and_wait_back "$main" "$box" "$main"
echo "a box asks for no minimise or maximise; minimised, it came back with the main window"

# --- delete: Esc and Alt+F4 leave the box up, D then answers Yes ---------------------------------
focus "$box"
xdotool key Escape
alt_f4_and_settle
xdotool key d
wait_hidden "$box" "the delete question"
still_running "$app" || fail "the program ended: Esc or Alt+F4 went past the box"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
same_bytes "$dir/two.dat" "Esc or Alt+F4 answered the delete question, or D did not answer Yes"
echo "a Yes/No box outlived Esc and Alt+F4; D answered Yes"

# --- N answers No, Alt+D answers Yes -------------------------------------------------------------
select_first_row
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key n
wait_hidden "$box" "the delete question"
select_first_row
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key alt+d
wait_hidden "$box" "the delete question"

# --- the reopen question: Esc and Alt+F4 throw nothing away; D saves ------------------------------
before=$(stamp)
focus "$main"
xdotool key ctrl+o
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key Escape
alt_f4_and_settle
xdotool key d
wait_saved "$before"
wait_hidden "$box" "the reopen question"
same_bytes "$dir/one.dat" "N did not keep the question, Alt+D did not delete, or the reopen lost it"
echo "N answered No, Alt+D Yes; the reopen question outlived Esc and Alt+F4 and D saved"

# --- a question already written: Enter takes No, the default, and the dialog stays with the focus
# in the question box; the question changed there is stored -----------------------------------------
focus "$main"
xdotool key Return
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")
focus "$entry"
for t in "TREĆE pitanje?" a b c d; do
    type_text "$t"
    xdotool key Tab
done
eval "$(xdotool getwindowgeometry --shell "$entry")"
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key Return
wait_hidden "$box" "the same-question warning"
# Typed into the question box, this makes it a question of its own; anywhere else, "Prihvati" would
# warn again and the dialog would stay.
focus "$entry"
type_text " 2"
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
db_file "$dir/mine.dat" 2 0 0 0 "${q3[@]}" "TREĆE pitanje? 2" a b c d "" "" "" ""
same_bytes "$dir/mine.dat" "Enter did not answer No to the warning, or the focus was not in the question box"
echo "the same-question warning took Enter as No; the question, changed, was stored"

# --- leaving: Esc, Alt+F4 and O are Cancel; N leaves without saving ---------------------------------
select_first_row
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key d
wait_hidden "$box" "the delete question"
for cancel in Escape alt+F4 o; do
    focus "$main"
    xdotool key ctrl+x
    box=$(wait_window "$app" "Potvrda")
    [[ "$cancel" != Escape ]] || plain_box_hints "$box" 1 "the leaving question"
    focus "$box"
    xdotool key "$cancel"
    wait_hidden "$box" "the leaving question ($cancel)"
    still_running "$app" || fail "$cancel did not answer Cancel: the program ended"
done
focus "$main"
xdotool key ctrl+x
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key n
wait_exit "$app" "the program"
same_bytes "$dir/mine.dat" "leaving with No wrote the file"
echo "e2e boxes: all steps passed"
