#!/usr/bin/env bash
# The question dialog under a real window manager (openbox): it is centred with the frame the
# window manager really draws, its outer size cannot go below 300 x 500 with that frame, and
# minimising it (the window manager offers it whatever the hints say) leaves it on screen with the
# main window.
#
# Usage: e2e_dialog.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x
start_wm

cp "$exe" "$dir/kvizomat-editor"
(cd "$dir" && exec ./kvizomat-editor >"$dir/app.log" 2>&1) &
app=$!
pids+=("$app")
main=$(wait_window "$app" "Kvizomat Editor 0.4")
focus "$main"
xdotool key Return
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")

# The outer rectangle of a window: its client rectangle and the frame openbox reports.
outer() {
    local id="$1" extents left right top bottom
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
    [[ -n "$extents" ]] || return 1
    IFS=, read -r left right top bottom <<<"$extents"
    local info x y w h
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
read -r sw sh < <(xdotool getdisplaygeometry)

# Centred with the real frame: the program moves it there once it knows the frame, so poll.
deadline=$((SECONDS + limit))
while :; do
    if read -r ox oy ow oh < <(outer "$entry") &&
        ((ox == (sw - ow) / 2 && oy == (sh - oh) / 2)); then
        break
    fi
    ((SECONDS < deadline)) || fail "the dialog is not centred: outer ${ow:-?}x${oh:-?} at ${ox:-?},${oy:-?} on ${sw}x${sh}"
    sleep 0.1
done
((oh >= 500)) || fail "the dialog's outer height is $oh, below 500"
echo "centred with the real frame: outer ${ow}x${oh} at $ox,$oy"

# As small as it goes: the window manager keeps to the minimum the program gives.
xdotool windowsize "$entry" 100 100
deadline=$((SECONDS + limit))
until read -r ox oy ow oh < <(outer "$entry") && ((ow == 300 && oh == 500)); do
    ((SECONDS < deadline)) || fail "the smallest outer size is ${ow}x${oh}, not 300x500"
    sleep 0.1
done
echo "smallest outer size 300x500"

# Minimised, it comes back with the main window.
iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }
xdotool windowminimize "$entry"
deadline=$((SECONDS + limit))
while iconic "$entry" || iconic "$main"; do
    ((SECONDS < deadline)) || fail "after minimising, the dialog or the main window stays minimised"
    sleep 0.1
done
xdotool search --onlyvisible --name '^Unesi / Izmeni pitanje$' | grep -qx "$entry" ||
    fail "the dialog is not on screen after minimising"
echo "minimised, the dialog came back with the main window"

# Still modal and working: "Odustani" closes it, and the program leaves without a question.
focus "$entry"
eval "$(xdotool getwindowgeometry --shell "$entry")"
click_at "$entry" $((152 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
focus "$main"
xdotool key ctrl+x
wait_exit "$app" "the program"
echo "e2e dialog: all steps passed"
