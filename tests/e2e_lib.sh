# Helpers of the tests that drive the real program in a real X server (sourced by tests/e2e*.sh).
# Every window is waited for by polling, never by sleeping a fixed time.
#
# The caller sets `limit` (seconds any one wait may take) before sourcing.

# Characters, not bytes, when texts are taken apart.
export LC_ALL=C.UTF-8

dir=$(mktemp -d)
chmod 755 "$dir"
xvfb_pid=
pids=()

# Signals a process this shell started, if it is still running. One that has ended and been
# reaped is left alone: once the ids have gone round (32768 of them go in minutes on a busy
# machine), its id may be another process's, which a kill at the end of a test would end.
still_running() { jobs -pr | grep -qx "$1"; }
stop() {
    ! still_running "$1" || kill "$1" 2>/dev/null || true
}

cleanup() {
    local p
    for p in "${pids[@]}"; do stop "$p"; done
    if [[ -n "$xvfb_pid" ]] && still_running "$xvfb_pid"; then
        kill "$xvfb_pid" 2>/dev/null || true
        # Let it go before the next test takes a display.
        for _ in $(seq 50); do still_running "$xvfb_pid" || break; sleep 0.1; done
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -n "${DISPLAY:-}" ]] && command -v import >/dev/null; then
        import -window root "$dir/failure.png" 2>/dev/null &&
            cp "$dir/failure.png" "${TMPDIR:-/tmp}/kv-e2e-failure.png" &&
            echo "screen at the failure: ${TMPDIR:-/tmp}/kv-e2e-failure.png" >&2
    fi
    echo "X sockets: $(ls /tmp/.X11-unix 2>&1 | tr '\n' ' '); X servers: $(pgrep -a Xvfb | tr '\n' ';')" >&2
    for log in "$dir"/*.log; do
        [[ -s "$log" ]] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Polls until a visible window of the process with exactly this title exists; prints its id.
wait_window() {
    local pid="$1" title="$2" id deadline=$((SECONDS + limit))
    while ((SECONDS < deadline)); do
        id=$(xdotool search --all --pid "$pid" --onlyvisible --name "^${title}\$" 2>/dev/null |
            head -n1) || true
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for \"$title\""
        sleep 0.1
    done
    fail "no window \"$title\" appeared within ${limit}s"
}

# Polls until the window is no longer visible.
wait_hidden() {
    local id="$1" what="$2" deadline=$((SECONDS + limit))
    while ((SECONDS < deadline)); do
        xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
        sleep 0.1
    done
    fail "\"$what\" did not close"
}

# The outer rectangle of a window: its client rectangle and the frame the window manager reports.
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

# Polls until the window's outer size is the one given.
wait_outer_size() {
    local id="$1" want="$2" what="$3" ox oy ow oh deadline=$((SECONDS + limit))
    until read -r ox oy ow oh < <(outer "$id") && [[ "${ow}x${oh}" == "$want" ]]; do
        ((SECONDS < deadline)) || fail "$what: outer size ${ow:-?}x${oh:-?}, not $want"
        sleep 0.1
    done
}

iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

# Minimises a window the way the window manager's button does, then polls until every window
# given after it is back on screen (not iconic, visible).
minimise_and_wait_back() {
    local target="$1" deadline=$((SECONDS + limit)) w back
    shift
    xdotool windowminimize "$target"
    while :; do
        back=1
        for w in "$@"; do
            if iconic "$w" || ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$w"; then
                back=0
            fi
        done
        ((back)) && return 0
        ((SECONDS < deadline)) || fail "after minimising $target, a window stays off screen"
        sleep 0.1
    done
}

# Fails unless a message box asks the window manager, in its Motif hints, for functions and
# decorations without minimise and maximise (a close button only when closable), and says it is
# a dialog.
plain_box_hints() {
    local id="$1" closable="$2" what="$3" hints flags functions decorations
    hints=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ' ')
    IFS=, read -r flags functions decorations _ <<<"$hints"
    [[ -n "$decorations" ]] || fail "$what: no Motif hints"
    # Both fields count (1 functions, 2 decorations); neither is "all" (1); no minimise (8, 32)
    # or maximise (16, 64) among them.
    ((flags & 1 && flags & 2)) || fail "$what: the Motif hints leave out functions or decorations ($hints)"
    ((!(functions & (1 | 8 | 16)) && !(decorations & (1 | 32 | 64)))) ||
        fail "$what: the Motif hints allow minimise or maximise ($hints)"
    if ((closable)); then
        ((functions & 32)) || fail "$what: no close in the Motif hints ($hints)"
    else
        ((!(functions & 32))) || fail "$what: close in the Motif hints ($hints)"
    fi
    xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' ||
        fail "$what: not a dialog to the window manager"
}

# Polls until the process has ended and checks that it ended well (under the sanitizers, a leak
# or a fault at exit makes the exit status non-zero).
wait_exit() {
    local pid="$1" what="$2" deadline=$((SECONDS + limit)) rc
    while kill -0 "$pid" 2>/dev/null; do
        ((SECONDS < deadline)) || fail "$what did not end"
        sleep 0.1
    done
    rc=0
    wait "$pid" || rc=$?
    ((rc == 0)) || fail "$what ended with status $rc"
}

# A file's change time, to the nanosecond: a save is seen as a change of it.
changed_at() { stat -c %z "$1" 2>/dev/null || true; }
stamp() { changed_at "$dir/pitanja_user.dat"; }

# Polls until a save of the database has ended: the name leads to a new file (renamed into place
# whole and synced, so its change time differs from `before`), and the record of unsaved changes,
# which the save removes last, is gone.
wait_written() {
    local db="$1" before="$2" deadline=$((SECONDS + limit))
    while [[ ! -e "$db" || "$(changed_at "$db")" == "$before" ]]; do
        ((SECONDS < deadline)) || fail "$db was not written"
        sleep 0.1
    done
    while [[ -e "$db.izmene" ]]; do
        ((SECONDS < deadline)) || fail "the record of unsaved changes outlived the save of $db"
        sleep 0.1
    done
}
wait_saved() { wait_written "$dir/pitanja_user.dat" "$1"; }

focus() { xdotool windowfocus --sync "$1"; }

# Clicks at a point of a window's client area. (No --sync: it waits for motion, and there is none
# when the pointer is already there.)
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# Types one text into the focused box. A letter that is on no key (č ć š ž đ on this keyboard)
# xdotool types by binding it to a spare key for the press and unbinding it `--delay`/2 later; the
# program reads the key map when it hears of the change, so the binding must last until it has:
# those letters go one at a time, slowly.
type_text() {
    local text="$1" run="" ch i
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        if [[ "$ch" == [[:ascii:]] ]]; then
            run+=$ch
            continue
        fi
        [[ -z "$run" ]] || xdotool type --delay 15 -- "$run"
        run=""
        xdotool type --delay 400 -- "$ch"
    done
    [[ -z "$run" ]] || xdotool type --delay 15 -- "$run"
}

# --- database files, built byte by byte ----------------------------------------------------
le16() { printf %b "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# A text of the file: its length in one byte, then its Windows-1250 bytes.
text_bytes() {
    local bytes
    bytes=$(printf %s "$1" | iconv -f UTF-8 -t CP1250 | od -An -v -tx1 | tr -d ' \n')
    printf %b "\\x$(printf %02x $((${#bytes} / 2)))"
    [[ -z "$bytes" ]] || printf %b "$(sed 's/../\\x&/g' <<<"$bytes")"
}
# A database file. Arguments: the number of questions of each of the four levels, then nine texts
# for each question, level by level.
db_file() {
    local out="$1" counts=("$2" "$3" "$4" "$5") level position=53 t
    shift 5
    : >"$out.blocks"
    for level in 0 1 2 3; do
        le32 "$position" >>"$out.table"
        {
            le16 "${counts[level]}"
            for ((t = 0; t < 9 * counts[level]; t++)); do
                text_bytes "$1"
                shift
            done
        } >>"$out.blocks"
        position=$((53 + $(stat -c %s "$out.blocks")))
    done
    { printf 'Lumora Kvizomat USER baza pitanja    '; cat "$out.table" "$out.blocks"; } >"$out"
    rm -f "$out.table" "$out.blocks"
}
# Fails unless pitanja_user.dat holds exactly the bytes of the file given.
same_bytes() {
    cmp -s "$1" "$dir/pitanja_user.dat" || {
        echo "expected:" >&2; od -An -tx1 "$1" >&2
        echo "found:" >&2; od -An -tx1 "$dir/pitanja_user.dat" >&2
        fail "$2"
    }
}

# Starts a virtual X server on a free display, with no window manager: the tests give the focus
# themselves with xdotool.
#
# -noreset: by default an X server resets when its last client leaves, and a client that connects
# during the reset is dropped before it is set up. Every xdotool call here is a client that comes
# and goes, so a program started while one leaves (or just after the check below) would find no
# display, and Qt aborts then ("could not connect to display").
start_x() {
    local deadline=$((SECONDS + 20))
    # A job of this shell, so that the end of the test knows whether it still runs.
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset >"$dir/display" 2>"$dir/xvfb.log" &
    xvfb_pid=$!
    until [[ -s "$dir/display" ]]; do
        ((SECONDS < deadline)) || fail "Xvfb did not start"
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$dir/display")"
    # The number can come before the server takes connections (and a server just stopped may have
    # left its number free a moment early): wait until a client gets through.
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "Xvfb on $DISPLAY takes no connections"
        sleep 0.05
    done
    # Qt wants a private runtime directory; without one it only warns, but the logs stay clean.
    export XDG_RUNTIME_DIR="$dir/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

# Starts openbox on the display and waits until it manages windows: frames, activation, Alt+F4
# and minimising are then those of a real desktop.
start_wm() {
    local deadline=$((SECONDS + 20)) wm
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    wm=$!
    pids+=("$wm")
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        ((SECONDS < deadline)) || fail "openbox did not start"
        kill -0 "$wm" 2>/dev/null || fail "openbox ended before it managed the screen"
        sleep 0.05
    done
}
