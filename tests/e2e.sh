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

# --- the expected file, built byte by byte ---------------------------------------------------
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# A text of the file: its length in one byte, then its Windows-1250 bytes.
text_bytes() {
    local bytes
    bytes=$(printf %s "$1" | iconv -f UTF-8 -t CP1250 | od -An -v -tx1 | tr -d ' \n')
    printf "\\x$(printf %02x $((${#bytes} / 2)))"
    [[ -z "$bytes" ]] || printf %b "$(sed 's/../\\x&/g' <<<"$bytes")"
}
# The database holding the given questions in level I and no others. Arguments: nine texts per
# question.
expected_file() {
    local out="$1"
    shift
    local n=$(($# / 9)) level1 size
    level1="$dir/level1.bin"
    { le16 "$n"; for t in "$@"; do text_bytes "$t"; done; } >"$level1"
    size=$(stat -c %s "$level1")
    {
        printf 'Lumora Kvizomat USER baza pitanja    '
        le32 53
        le32 $((53 + size))
        le32 $((53 + size + 2))
        le32 $((53 + size + 4))
        cat "$level1"
        le16 0; le16 0; le16 0
    } >"$out"
}
same_bytes() {
    cmp -s "$1" "$dir/pitanja_user.dat" || {
        echo "expected:" >&2; od -An -tx1 "$1" >&2
        echo "found:" >&2; od -An -tx1 "$dir/pitanja_user.dat" >&2
        fail "$2"
    }
}

start_x

cp "$exe" "$dir/kvizomat-editor"
start() {
    (cd "$dir" && exec ./kvizomat-editor >"$dir/$1.log" 2>&1) &
    pids+=($!)
}

# --- first start: the empty database is created ----------------------------------------------
start first
first=${pids[0]}
main=$(wait_window "$first" "Kvizomat Editor 0.4")
expected_file "$dir/empty.dat"
same_bytes "$dir/empty.dat" "the first start did not create the empty database"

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
expected_file "$dir/one.dat" "${q[@]}"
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
