#!/usr/bin/env bash
# The main window and the question dialog under a real window manager (openbox): the main window,
# restored from maximised, has its outer size of 825 x 471 and its smallest of 430 x 350 with the
# frame the window manager really draws; the dialog is centred with that frame, its outer size
# cannot go below 300 x 500 with it, and minimising it (the window manager offers it whatever the
# hints say) leaves it on screen with the main window.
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

# The main window opens maximised. Restored with a double click on its title bar, its outer size is
# 825 x 471 at (132, 157) with the frame openbox draws; made as small as it goes, 430 x 350.
maximised() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED; }
deadline=$((SECONDS + limit))
until maximised; do
    ((SECONDS < deadline)) || fail "the main window did not open maximised"
    sleep 0.1
done
top=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
xdotool mousemove --sync 200 $((top - 8)) click --repeat 2 --delay 80 1
wait_outer_size "$main" 825x471 "the restored main window"
maximised && fail "the main window is still maximised"
read -r ox oy _ < <(outer "$main")
[[ "$ox,$oy" == 132,157 ]] || fail "the restored main window is at $ox,$oy, not 132,157"
xdotool windowsize "$main" 100 100
wait_outer_size "$main" 430x350 "the main window at its smallest"
echo "main window restored: outer 825x471 at 132,157, at its smallest 430x350"

focus "$main"
xdotool key Return
entry=$(wait_window "$app" "Unesi / Izmeni pitanje")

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
minimise_and_wait_back "$entry" "$entry" "$main"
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
