#!/usr/bin/env bash
# Spelling in the real window under a real window manager (openbox), with the real Serbian
# dictionary: a word typed without its mark into the question box is underlined in red, the first
# suggestion of its right-click menu (the word with the mark put back) replaces it and the line goes,
# and the saved file holds the corrected text.
#
# Usage: e2e_spelling.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

[[ -r /usr/share/hunspell/sr_Latn_RS.dic ]] || fail "hunspell-sr is not installed (scripts/install-deps.sh)"

start_x
start_wm

# The question box: (8, 56) in the dialog, 31 pixels high, as wide as the dialog less 16.
box_y=56
box_h=31
# The red pixels of the question box on screen, as "count first-x last-x".
red_in_box() {
    local id="$1" width
    width=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
    import -window "$id" -crop "$((width - 16))x${box_h}+8+${box_y}" +repage "$dir/box.png"
    convert "$dir/box.png" -depth 8 txt:- | awk -F'[(),: ]+' '
        NR > 1 { r = $3; g = $4; b = $5
                 if (r > 150 && r > g + 60 && r > b + 60) { n++; if (!first || $1 < first) first = $1; if ($1 > last) last = $1 } }
        END { printf "%d %d %d\n", n, first, last }'
}
# Polls until the question box shows red pixels (want 1) or none (want 0); prints them.
wait_red() {
    local id="$1" want="$2" what="$3" n first last deadline=$((SECONDS + limit))
    while :; do
        read -r n first last < <(red_in_box "$id")
        if { ((want)) && ((n > 10)); } || { ((!want)) && ((n == 0)); }; then
            echo "$n $first $last"
            return 0
        fi
        ((SECONDS < deadline)) || fail "$what ($n red pixels)"
        sleep 0.2
    done
}

db_file "$dir/before.dat" 0 0 0 0
cp "$dir/before.dat" "$dir/pitanja_user.dat"
cp "$exe" "$dir/kvizomat-editor"
(cd "$dir" && exec ./kvizomat-editor >"$dir/app.log" 2>&1) &
app=$!
pids+=("$app")
main=$(wait_window "$app" "Kvizomat Editor 0.4")

focus "$main"
xdotool key Return
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")
focus "$entry"
type_text "Koja reka protice kroz Beograd"
read -r n first last < <(wait_red "$entry" 1 "the word without its mark is not underlined")
echo "\"protice\" underlined: $n red pixels from x=$first to x=$last of the box"

# A right click in the middle of the underlined word; its first suggestion is the first entry.
click_x=$((8 + (first + last) / 2))
xdotool mousemove --window "$entry" "$click_x" $((box_y + box_h / 2)) click 3
menu_up() { xdotool search --onlyvisible --class 'kvizomat-editor' 2>/dev/null | grep -vx "$main" | grep -vxq "$entry"; }
deadline=$((SECONDS + limit))
until menu_up; do
    ((SECONDS < deadline)) || fail "no menu came on the right click"
    sleep 0.1
done
xdotool key Down Return
wait_red "$entry" 0 "the underline stayed after the suggestion was chosen" >/dev/null
echo "the first suggestion replaced the word; nothing is underlined"

# The answers, "Prihvati", Ctrl+S.
answers=("Sava" "Dunav" "Morava" "Tisa")
for t in "${answers[@]}"; do
    xdotool key Tab
    type_text "$t"
done
eval "$(xdotool getwindowgeometry --shell "$entry")"
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
before=$(stamp)
focus "$main"
xdotool key ctrl+s
wait_saved "$before"
db_file "$dir/after.dat" 1 0 0 0 "Koja reka protiče kroz Beograd" "${answers[@]}" "" "" "" ""
same_bytes "$dir/after.dat" "the saved file does not hold the corrected question"
echo "saved: the file holds \"Koja reka protiče kroz Beograd\""

xdotool key alt+F4
wait_exit "$app" "the editor"
