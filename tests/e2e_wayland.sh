#!/usr/bin/env bash
# The real program as a Wayland client of weston (nested in a virtual X server, which gives it real
# keys), worked with real keys: after the Yes/No/Cancel box asked before leaving is closed with
# Esc, the program stays, nothing is saved, and the next Enter in the main window starts a new
# question, as under X. Windows and keyboard focus are seen in the client's own protocol log
# (WAYLAND_DEBUG): the box's title, and the compositor's keyboard enter on the main window's surface.
#
# weston gives the keyboard back to the main window only once its close animation of the box has
# ended (about a second under Xvfb): a key pressed before that reaches no client at all, whatever
# the client does. So each key here waits for the keyboard enter first, and the test prints how
# long the keyboard had no window.
#
# Skipped (status 77) where weston or Qt's Wayland platform plugin is missing.
#
# Usage: e2e_wayland.sh /path/to/kvizomat-editor
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-60}

command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null ||
    { echo "SKIP: Qt's Wayland platform plugin (qt6-wayland) is not installed"; exit 77; }

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

start_x

# weston with one output in a window of the X server; no panel (nothing to start by mistake), no
# screen lock, no idle blanking, no key repeat within a test's keystroke.
cat >"$dir/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
[keyboard]
repeat-delay=10000
EOF
socket="kv-wayland-$$"
weston --config="$dir/weston.ini" --backend=x11-backend.so --use-pixman --socket="$socket" \
    --width=1024 --height=768 >"$dir/weston.log" 2>&1 &
pids+=("$!")
deadline=$((SECONDS + limit))
until [[ -S "$XDG_RUNTIME_DIR/$socket" ]]; do
    ((SECONDS < deadline)) || fail "weston did not open its socket"
    still_running "${pids[-1]}" || fail "weston ended at start"
    sleep 0.1
done

# Without a window manager the keys go to the X window under the pointer: weston's, at the top
# left, over a corner where no window of the program will be.
xdotool mousemove 5 5

cp "$exe" "$dir/kvizomat-editor"
q1=("Prvo pitanje?" "a" "b" "c" "d" "" "" "" "")
q2=("Drugo pitanje?" "a" "b" "c" "d" "" "" "" "")
db_file "$dir/two.dat" 2 0 0 0 "${q1[@]}" "${q2[@]}"
cp "$dir/two.dat" "$dir/pitanja_user.dat"
log="$dir/wayland.log"
# Qt's Wayland platform plugin leaves ten of its protocol objects (848 bytes) unfreed at exit, a
# bare QMainWindow as much as this program, and is unloaded before the leak check, so that its
# frames cannot even be named for a suppression: under the sanitizers this run checks memory
# errors and undefined behaviour, not leaks (every test under X checks the program's leaks).
(cd "$dir" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
    exec ./kvizomat-editor >"$log" 2>&1) &
app=$!
pids+=("$app")

# Polls until the log has at least n lines matching the pattern.
wait_lines() {
    local pattern="$1" n="$2" what="$3" deadline=$((SECONDS + limit))
    while (($(grep -cE -- "$pattern" "$log" || true) < n)); do
        ((SECONDS < deadline)) || fail "$what within ${limit}s"
        still_running "$app" || fail "the program ended while waiting: $what"
        sleep 0.05
    done
}
titled() { printf 'set_title\\("%s"\\)' "$1"; }
keyboard_enter='wl_keyboard@[0-9]+\.enter\('

# The first window to get the keyboard is the main window: its surface is known from then on.
wait_lines "$(titled "Kvizomat Editor 0.4")" 1 "no main window appeared"
wait_lines "$keyboard_enter" 1 "the main window got no keyboard"
main=$(grep -m1 -oE "${keyboard_enter}[0-9]+, wl_surface@[0-9]+" "$log" | grep -oE 'wl_surface@[0-9]+$')
on_main="${keyboard_enter}[0-9]+, ${main},"
key() { env WAYLAND_DISPLAY= xdotool key "$1"; }

# Polls until the keyboard's last enter is on the main window (at least n times so far) or, with n
# 0, on another window.
last_enter() { grep -E -- "$keyboard_enter" "$log" | tail -n1; }
wait_keyboard() {
    local n="$1" what="$2" deadline=$((SECONDS + limit))
    while true; do
        if ((n == 0)); then
            last_enter | grep -qv -- "$main," && return 0
        elif last_enter | grep -q -- "$main," && (($(grep -cE -- "$on_main" "$log") >= n)); then
            return 0
        fi
        ((SECONDS < deadline)) || fail "$what within ${limit}s"
        still_running "$app" || fail "the program ended while waiting: $what"
        sleep 0.05
    done
}
stamp_of() { sed -E 's/^\[ *([0-9.]+)\].*/\1/'; }

# Waits for the box with this title (the nth so far) to get the keyboard, answers it with the key,
# and waits for the keyboard to come back to the main window; sets gap to the time, in
# milliseconds, the keyboard had no window in between.
answer_box() {
    local title="$1" n="$2" answer="$3" returns left back
    wait_lines "$(titled "$title")" "$n" "no box \"$title\" appeared"
    wait_keyboard 0 "the box \"$title\" got no keyboard"
    returns=$(grep -cE -- "$on_main" "$log" || true)
    key "$answer"
    wait_keyboard $((returns + 1)) "the keyboard did not come back to the main window after \"$title\""
    left=$(grep -E 'wl_keyboard@[0-9]+\.leave\(' "$log" | tail -n1 | stamp_of)
    back=$(grep -E -- "$on_main" "$log" | tail -n1 | stamp_of)
    gap=$(awk -v a="$left" -v b="$back" 'BEGIN { printf "%d", b - a }')
}

# A change to leave unsaved: Shift+Del empties level I, D confirms.
key shift+Delete
answer_box "Potvrda" 1 d
echo "the delete-all question answered with D; the keyboard had no window for ${gap} ms"

# Leaving: Esc answers Cancel; the program stays and nothing is written.
key ctrl+x
answer_box "Potvrda" 2 Escape
echo "the leave question closed with Esc; the keyboard had no window for ${gap} ms"
still_running "$app" || fail "Esc on the leave question let the program end"
same_bytes "$dir/two.dat" "Esc on the leave question saved the database"

# The next Enter in the main window starts a new question.
key Return
wait_lines "$(titled "Unesi / Izmeni pitanje")" 1 "Enter after the leave question opened no new-question dialog"
echo "the Enter after the leave question opened the new-question dialog"

# Told to end, it closes the dialog unanswered and ends well (under the sanitizers: no fault at
# exit), the database as it was left on disk.
kill -TERM "$app"
wait_exit "$app" "the program, told to end with the dialog open,"
same_bytes "$dir/two.dat" "the end after the leave question saved the database"
echo "told to end, the program ended well"
