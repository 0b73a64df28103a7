#!/usr/bin/env bash
# Drives the real program in a real X server with real input (xdotool), the way a person would:
# one new question typed with Windows-1250 letters, accepted with the mouse and saved with Ctrl+S;
# a reopen with unsaved changes answered No; a second copy started beside the first. Each step is
# checked against the bytes of pitanja_user.dat. Every window is waited for by polling, never by
# sleeping a fixed time.
#
# Usage: e2e.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
# Generous: under the sanitizers the program starts several times slower.
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x

cp "$exe" "$dir/kvizomat-editor"
start() {
    (cd "$dir" && exec ./kvizomat-editor >"$dir/$1.log" 2>&1) &
    pids+=($!)
}

# --- a database with one question in level I and one in level II ---------------------------
a=("Glavni grad Srbije?" "Beograd" "Novi Sad" "Niš" "Kragujevac" "" "" "" "Geografija")
b=("Koliko je 2 + 2?" "4" "3" "5" "22" "0" "" "" "")
db_file "$dir/before.dat" 1 1 0 0 "${a[@]}" "${b[@]}"
cp "$dir/before.dat" "$dir/pitanja_user.dat"
start first
first=${pids[0]}
main=$(wait_window "$first" "Kvizomat Editor 0.4")
same_bytes "$dir/before.dat" "opening the database changed it"

# --- one new question: Enter, the texts, "Prihvati", Ctrl+S ---------------------------------
q=("Šta je čađ, a šta žuč?" "Garež" "Ćuk" "Đak" "Žaba i ćuprija" "" "" "" "")
focus "$main"
xdotool key Return
entry=$(wait_window "$first" "Unesi / Izmeni pitanje")
eval "$(xdotool getwindowgeometry --shell "$entry")"
[[ "$WIDTH" == 587 && "$HEIGHT" == 473 ]] ||
    fail "the entry dialog is ${WIDTH}x${HEIGHT}, not 587x473"
focus "$entry"
type_text "${q[0]}"
for t in "${q[@]:1:4}"; do
    xdotool key Tab
    type_text "$t"
done
# "Prihvati": (8, 4), 90 x 25 in the bottom bar, which is the last 36 pixels of the dialog.
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
db_file "$dir/one.dat" 2 1 0 0 "${a[@]}" "${q[@]}" "${b[@]}"
same_bytes "$dir/one.dat" "the saved file does not hold the new question at the end of level I"
echo "new question typed, accepted and saved: $(stat -c %s "$dir/pitanja_user.dat") bytes"

# --- a change, then Ctrl+O answered No: the file stays, the change is gone --------------------
focus "$main"
xdotool key Return
entry=$(wait_window "$first" "Unesi / Izmeni pitanje")
focus "$entry"
for t in neko pitanje jedan dva tri; do
    type_text "$t"
    xdotool key Tab
done
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
focus "$main"
xdotool key ctrl+o
box=$(wait_window "$first" "Potvrda")
focus "$box"
# The box opens with "Da" focused; Tab moves to "Ne" and Return presses it.
xdotool key Tab Return
wait_hidden "$box" "Potvrda"
same_bytes "$dir/one.dat" "answering No to the reopen question changed the file"
# Saving now writes what the window holds: if the dropped change were still there, it would show.
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
same_bytes "$dir/one.dat" "the change answered No to came back after the reopen"
echo "reopen answered No: the file kept its question and the change is gone"

# --- a second copy beside the first: "Cannot open file", then an empty window ---------------
start second
second=${pids[1]}
report=$(wait_window "$second" "Kvizomat Editor 04")
focus "$report"
xdotool key Return
wait_hidden "$report" "Kvizomat Editor 04"
main2=$(wait_window "$second" "Kvizomat Editor 0.4")
focus "$main2"
xdotool key ctrl+x
wait_exit "$second" "the second copy"
same_bytes "$dir/one.dat" "the second copy changed the file"
echo "second copy: reported the held file, showed its window and left the file alone"

# --- leaving: nothing is unsaved, so nothing is asked ------------------------------------------
focus "$main"
xdotool key ctrl+x
wait_exit "$first" "the program"
same_bytes "$dir/one.dat" "leaving changed the file"
echo "e2e: all steps passed"
