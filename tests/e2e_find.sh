#!/usr/bin/env bash
# The find dialog in the real program under a real window manager with real keys: Ctrl+F, a text
# typed without its marks ("cevap"), Enter on the first match. The window must then show level III
# with that question selected: Delete (D answers the question) and Ctrl+S leave the file without
# exactly that question, the others of its level as they were.
#
# Usage: e2e_find.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x
start_wm

cp "$exe" "$dir/kvizomat-editor"
q1=("Glavni grad Srbije?" "Beograd" "Novi Sad" "Niš" "Kragujevac" "" "" "" "Geografija")
qa=("Koja reka protiče kroz Beograd?" "Sava" "Tisa" "Drina" "Morava" "" "" "" "Geografija")
qb=("Šta je ćevap?" "Jelo" "Piće" "Igra" "Ples" "" "" "" "")
qc=("Najduža reka?" "Dunav" "Sava" "Morava" "Tisa" "Drina" "" "" "Geografija")
db_file "$dir/before.dat" 1 0 3 0 "${q1[@]}" "${qa[@]}" "${qb[@]}" "${qc[@]}"
db_file "$dir/after.dat" 1 0 2 0 "${q1[@]}" "${qa[@]}" "${qc[@]}"
cp "$dir/before.dat" "$dir/pitanja_user.dat"

(cd "$dir" && exec ./kvizomat-editor >"$dir/editor.log" 2>&1) &
pids+=($!)
app=${pids[-1]}
main=$(wait_window "$app" "Kvizomat Editor 0.4")

focus "$main"
xdotool key ctrl+f
find=$(wait_window "$app" "Trazi pitanje")
focus "$find"
xdotool type --delay 30 "cevap"
xdotool key Return
wait_hidden "$find" "the find dialog after Enter"
echo "Ctrl+F, \"cevap\", Enter: the find dialog closed"

focus "$main"
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key d
wait_hidden "$box" "the delete question"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
same_bytes "$dir/after.dat" "the question chosen in the find dialog was not the one selected"
focus "$main"
xdotool key ctrl+x
wait_exit "$app" "the program"
echo "e2e find: all steps passed"
