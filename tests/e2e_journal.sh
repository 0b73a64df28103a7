#!/usr/bin/env bash
# Unsaved work after an abnormal end, in the real program under a real window manager with real
# keys. A question is changed in the entry dialog (F2, its text typed anew, "Prihvati") and the
# editor is killed with SIGKILL: the file is as it was and the record of the change is beside it.
# The tool, given, then reports the unsaved change and refuses to import over it. Started again,
# the editor asks whether to bring the changes back (a question that, minimised, comes back at
# once, there being no main window yet to bring it back from); D answers Yes, Ctrl+S saves, and
# the file holds the change, with nothing left beside it. Then a question is deleted and the
# editor gets SIGTERM: it ends by itself, asking nothing, the file unchanged and the record kept;
# N at the next start drops it. Each step is checked against the bytes of pitanja_user.dat.
#
# Usage: e2e_journal.sh /path/to/kvizomat-editor [/path/to/kvizomat-tool]
set -euo pipefail
exe="$1"
tool="${2:-}" # kvizomat-tool, when given: it must leave the record and the file alone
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
q1b=("Koji je glavni grad Srbije?" "Beograd" "Novi Sad" "Niš" "Kragujevac" "" "" "" "Geografija")
q2=("Koliko je 2 + 2?" "4" "3" "5" "22" "" "" "" "")
db_file "$dir/before.dat" 2 0 0 0 "${q1[@]}" "${q2[@]}"
db_file "$dir/changed.dat" 2 0 0 0 "${q1b[@]}" "${q2[@]}"
cp "$dir/before.dat" "$dir/pitanja_user.dat"

# Selects the first row of the list: a click below the menu bar (about 20), the filter bar (41)
# and the header line (about 19), in the middle of the 17-pixel row.
select_first_row() {
    focus "$1"
    click_at "$1" 60 $((20 + 41 + 19))
}

# --- a change, then kill -9 ----------------------------------------------------------------------
start first
app=${pids[-1]}
main=$(wait_window "$app" "Kvizomat Editor 0.4")
[[ ! -e "$record" ]] || fail "a record of changes exists before any change"
select_first_row "$main"
xdotool key F2
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")
eval "$(xdotool getwindowgeometry --shell "$entry")"
focus "$entry"
# The question's box has the focus: its text is replaced.
xdotool key ctrl+a BackSpace
type_text "${q1b[0]}"
# "Prihvati": (8, 4), 90 x 25 in the bottom bar, which is the last 36 pixels of the dialog.
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
# The record is synced before the command returns: once the dialog is gone it is there.
deadline=$((SECONDS + limit))
until [[ -s "$record" ]]; do
    ((SECONDS < deadline)) || fail "no record of the change beside the database"
    sleep 0.1
done
kill -9 "$app"
wait "$app" 2>/dev/null || true
same_bytes "$dir/before.dat" "kill -9 changed the file"
echo "changed and killed: the file is as it was, the record of the change beside it"

# --- the tool beside the record: it reports the change and writes nothing -------------------------
if [[ -n "$tool" ]]; then
    rc=0
    "$tool" proveri "$dir/pitanja_user.dat" >"$dir/proveri.out" 2>&1 || rc=$?
    ((rc == 1)) || fail "proveri beside unsaved changes exited $rc"
    grep -q "urednik ima nesacuvane izmene" "$dir/proveri.out" ||
        fail "proveri did not say that the editor has unsaved changes"
    printf 'nivo,pitanje,odgovor,netacan1,netacan2,netacan3\n1,Uvoz?,A,B,C,D\n' >"$dir/rows.csv"
    rc=0
    "$tool" uvezi "$dir/pitanja_user.dat" "$dir/rows.csv" >"$dir/uvezi.out" 2>&1 || rc=$?
    ((rc == 2)) || fail "uvezi over unsaved changes exited $rc"
    same_bytes "$dir/before.dat" "uvezi wrote the database over the editor's unsaved changes"
    [[ -s "$record" ]] || fail "the record of the change is gone after the tool"
    echo "the tool: proveri reports the unsaved change, uvezi refuses and writes nothing"
fi

# --- started again: the question, D (Yes), Ctrl+S -------------------------------------------------
start second
app=${pids[-1]}
box=$(wait_window "$app" "Potvrda")
# Asked before the main window exists: minimised, it comes back, not leaving nothing on screen.
minimise_and_wait_back "$box" "$box"
focus "$box"
xdotool key d
wait_hidden "$box" "the question about unsaved changes"
main=$(wait_window "$app" "Kvizomat Editor 0.4")
same_bytes "$dir/before.dat" "bringing the changes back wrote the file"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
same_bytes "$dir/changed.dat" "the saved file does not hold the change made before the kill"
[[ ! -e "$record" ]] || fail "the record of changes outlived the save"
leftovers=$(cd "$dir" && ls pitanja_user.dat?* 2>/dev/null || true)
[[ -z "$leftovers" ]] || fail "left beside the database: $leftovers"
echo "Yes brought the change back and Ctrl+S saved it: $(stat -c %s "$dir/pitanja_user.dat") bytes"

# --- a delete, then SIGTERM: the program ends by itself and keeps the record ---------------------
select_first_row "$main"
xdotool key Delete
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key d
wait_hidden "$box" "the delete question"
[[ -s "$record" ]] || fail "no record of the delete"
kill -TERM "$app"
wait_exit "$app" "the program told to end by SIGTERM"
same_bytes "$dir/changed.dat" "SIGTERM saved or changed the file"
[[ -s "$record" ]] || fail "SIGTERM lost the record of the delete"
echo "SIGTERM: ended at once, the file unchanged and the record kept"

# --- started again: N (No) drops the record ------------------------------------------------------
start third
app=${pids[-1]}
box=$(wait_window "$app" "Potvrda")
focus "$box"
xdotool key n
wait_hidden "$box" "the question about unsaved changes"
main=$(wait_window "$app" "Kvizomat Editor 0.4")
[[ ! -e "$record" ]] || fail "No kept the record of changes"
focus "$main"
xdotool key ctrl+x
wait_exit "$app" "the program"
same_bytes "$dir/changed.dat" "leaving after No changed the file"
echo "e2e journal: all steps passed"
