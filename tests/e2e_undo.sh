#!/usr/bin/env bash
# Undo in the real program under a real window manager with real keys. Shift+Delete deletes all
# the questions of level I (D answers the question), Ctrl+S saves the empty level, Ctrl+Z brings
# the level back and Ctrl+S saves it again: the file is the one the editor started on. Then all
# are deleted once more, Ctrl+Z brings them back, and the editor is killed with SIGKILL: the next
# start offers the changes back, D takes them, Ctrl+S saves, and the file again is the one the
# editor started on. Each step is checked against the bytes of pitanja_user.dat.
#
# Usage: e2e_undo.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x
start_wm

cp "$exe" "$dir/kvizomat-editor"
start() {
    (cd "$dir" && exec ./kvizomat-editor >"$dir/$1.log" 2>&1) &
    pids+=($!)
}
record="$dir/pitanja_user.dat.izmene"

q1=("Glavni grad Srbije?" "Beograd" "Novi Sad" "Niš" "Kragujevac" "" "" "" "Geografija")
q2=("Koliko je 2 + 2?" "4" "3" "5" "22" "" "" "" "")
q3=("Najduža reka?" "Dunav" "Sava" "Morava" "Tisa" "Drina" "" "" "Geografija")
db_file "$dir/before.dat" 3 0 0 0 "${q1[@]}" "${q2[@]}" "${q3[@]}"
db_file "$dir/emptied.dat" 0 0 0 0
cp "$dir/before.dat" "$dir/pitanja_user.dat"

# Deletes every question of the level shown, answering the question Yes.
delete_all() {
    focus "$main"
    xdotool key shift+Delete
    box=$(wait_window "$app" "Potvrda")
    focus "$box"
    xdotool key d
    wait_hidden "$box" "the delete-all question"
}
save() {
    local before
    before=$(stamp)
    focus "$main"
    xdotool key ctrl+s
    wait_saved "$before"
}

start first
app=${pids[-1]}
main=$(wait_window "$app" "Kvizomat Editor 0.4")
delete_all
save
same_bytes "$dir/emptied.dat" "the saved file still holds the deleted level"
focus "$main"
xdotool key ctrl+z
save
same_bytes "$dir/before.dat" "Ctrl+Z after the save did not bring the level back"
echo "delete all, save, Ctrl+Z, save: the file is the one the editor started on"

delete_all
focus "$main"
xdotool key ctrl+z
# The undo is recorded before it takes effect: its record follows the delete's.
deadline=$((SECONDS + limit))
until (($(stat -c %s "$record" 2>/dev/null || echo 0) >= 64 + 2 * 16)); do
    ((SECONDS < deadline)) || fail "no record of the undo beside the database"
    sleep 0.1
done
kill -9 "$app"
wait "$app" 2>/dev/null || true
same_bytes "$dir/before.dat" "kill -9 changed the file"

start second
app=${pids[-1]}
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key d
wait_hidden "$box" "the question about unsaved changes"
main=$(wait_window "$app" "Kvizomat Editor 0.4")
save
same_bytes "$dir/before.dat" "the level given back before the kill did not come back"
[[ ! -e "$record" ]] || fail "the record of changes outlived the save"
focus "$main"
xdotool key ctrl+x
wait_exit "$app" "the program"
echo "e2e undo: all steps passed"
