#!/usr/bin/env bash
# The editor without a mouse, in the real program under a real window manager with real keys:
# Enter opens the entry dialog, Tab goes from box to box, Ctrl+Enter accepts the question; End
# selects it, F4 opens the category picker over its cell and Down writes the next category; Ctrl+S
# saves, and the file holds the question with its category, byte for byte. Alt+T then N (the
# "Pitanje" menu's "Novo pitanje...") opens the dialog again and Alt+F4 closes it unstored; Ctrl+X
# leaves without a question. The Menu key opens the list's pop-up menu. The pointer never moves.
#
# Usage: e2e_keyboard.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x
start_wm

q1=("Glavni grad Srbije?" "Beograd" "Novi Sad" "Nis" "Kragujevac" "" "" "" "Geografija")
q2=("Koliko je 2 + 2?" "4" "3" "5" "22" "" "" "" "")
typed=("Najduza reka?" "Dunav" "Sava" "Morava" "Tisa" "" "" "")
db_file "$dir/before.dat" 2 0 0 0 "${q1[@]}" "${q2[@]}"
db_file "$dir/after.dat" 3 0 0 0 "${q1[@]}" "${q2[@]}" "${typed[@]}" "Film"
cp "$dir/before.dat" "$dir/pitanja_user.dat"

# The number of visible windows of the program (a drop-down list or a menu is one of its own).
shown_windows() { xdotool search --all --pid "$app" --onlyvisible --name '' 2>/dev/null | wc -l; }
# Polls until the program shows more windows than it did.
wait_more_windows() {
    local than="$1" what="$2" deadline=$((SECONDS + limit))
    until (($(shown_windows) > than)); do
        ((SECONDS < deadline)) || fail "$what did not open"
        sleep 0.1
    done
}

cp "$exe" "$dir/kvizomat-editor"
(cd "$dir" && exec ./kvizomat-editor >"$dir/app.log" 2>&1) &
app=$!
pids+=("$app")
main=$(wait_window "$app" "Kvizomat Editor 0.4")
pointer=$(xdotool getmouselocation)

# A new question, typed box by box and accepted with Ctrl+Enter.
focus "$main"
xdotool key Return
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")
focus "$entry"
for ((i = 0; i < 5; i++)); do
    type_text "${typed[i]}"
    xdotool key Tab
done
xdotool key ctrl+Return
wait_hidden "$entry" "the entry dialog after Ctrl+Enter"
echo "a question typed and accepted with Ctrl+Enter"

# Its category: End selects the new last row, F4 opens the picker, Down writes "Film".
focus "$main"
xdotool key End
windows=$(shown_windows)
xdotool key F4
wait_more_windows "$windows" "the category picker's list"
xdotool key Down
before=$(stamp)
xdotool key ctrl+s
wait_saved "$before"
same_bytes "$dir/after.dat" "the saved file does not hold the new question with its category"
echo "its category set with F4 and Down, saved with Ctrl+S"

# The menu's letter: Alt+T, then N opens the dialog (no other item of the menu answers to N).
focus "$main"
windows=$(shown_windows)
xdotool key alt+t
wait_more_windows "$windows" "the \"Pitanje\" menu"
xdotool key n
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")
focus "$entry"
xdotool key alt+F4
wait_hidden "$entry" "the entry dialog after Alt+F4"
same_bytes "$dir/after.dat" "Alt+F4 in the dialog changed the file"
echo "Alt+T, N opened the dialog; Alt+F4 closed it"

# The Menu key opens the list's pop-up menu (with "Prenesi u"); Escape closes it.
focus "$main"
windows=$(shown_windows)
xdotool key Menu
wait_more_windows "$windows" "the pop-up menu"
xdotool key Escape
deadline=$((SECONDS + limit))
until (($(shown_windows) == windows)); do
    ((SECONDS < deadline)) || fail "the pop-up menu did not close"
    sleep 0.1
done
echo "the Menu key opened the pop-up menu"

[[ "$(xdotool getmouselocation)" == "$pointer" ]] || fail "the pointer moved"
focus "$main"
xdotool key ctrl+x
wait_exit "$app" "the program"
echo "e2e keyboard: all steps passed"
