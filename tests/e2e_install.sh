#!/usr/bin/env bash
# Installs the built programs with `cmake --install` into a scratch prefix and checks what a desktop
# needs: the launcher and the tool in bin/, the real editor in libexec/, a valid desktop entry that
# names the launcher and its icon, the 48x48 icon in the hicolor theme.
#
# Then, as an ordinary user (not root), starts the installed editor as the desktop entry does: the
# database must be created in that user's own folder, ~/.local/share/kvizomat-editor (or
# $XDG_DATA_HOME/kvizomat-editor), and a question typed in must be saved there. Last, runs the real
# program directly from its folder, where no user may write: it must report "Cannot create file …"
# under the application's title, then show its window, and leave without a crash.
#
# Usage: e2e_install.sh /path/to/build-directory
set -euo pipefail
build="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

prefix="$dir/prefix"
cmake --install "$build" --prefix "$prefix" >"$dir/install.log" || fail "cmake --install failed"

launcher="$prefix/bin/kvizomat-editor"
exe="$prefix/libexec/kvizomat-editor/kvizomat-editor"
tool="$prefix/bin/kvizomat-tool"
desktop="$prefix/share/applications/kvizomat-editor.desktop"
icon="$prefix/share/icons/hicolor/48x48/apps/kvizomat-editor.png"
[[ -x "$launcher" ]] || fail "no launcher at $launcher"
[[ -x "$exe" ]] || fail "no program at $exe"
[[ -x "$tool" ]] || fail "no tool at $tool"
[[ -f "$desktop" ]] || fail "no desktop entry at $desktop"
[[ -f "$icon" ]] || fail "no icon at $icon"
"$tool" --help | grep -q '^Upotreba: kvizomat-tool' || fail "the installed tool does not run"

desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(key Exec)" == kvizomat-editor ]] || fail "the entry does not start kvizomat-editor"
[[ "$(key Icon)" == kvizomat-editor ]] || fail "the entry does not name the icon kvizomat-editor"
[[ "$(key Version)" == 1.4 ]] || fail "the entry's Version is not the desktop entry version"
[[ "$(key X-Kvizomat-Version)" == 0.4.0.10 ]] || fail "the entry does not carry the version"
[[ -n "$(key Name)" && -n "$(key Categories)" ]] || fail "the entry has no name or categories"
[[ "$(identify -format '%m %wx%h' "$icon")" == "PNG 48x48" ]] || fail "the icon is not a 48x48 PNG"
echo "installed: launcher, program, tool, valid desktop entry, 48x48 icon"

# Installed programs are root's and nobody else may write beside them. Root runs them as nobody
# (setpriv execs, so the process started here is the program itself); anyone else already is an
# ordinary user.
chmod 755 "$prefix" "$prefix/bin" "$prefix/libexec" "$prefix/libexec/kvizomat-editor"
chmod a-w "$prefix/bin" "$prefix/libexec/kvizomat-editor"
start_x
as_user=()
runtime="$dir/runtime-user"
mkdir -p -m 700 "$runtime"
if ((EUID == 0)); then
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    chown nobody "$runtime"
fi

# Polls until the file exists and its change time differs from `before`.
wait_changed() {
    local file="$1" before="$2" deadline=$((SECONDS + limit))
    while [[ ! -e "$file" || "$(stat -c %z "$file")" == "$before" ]]; do
        ((SECONDS < deadline)) || fail "$file was not written"
        sleep 0.1
    done
    sleep 0.2 # the save writes and syncs: let it finish before the file is read
}

# --- the installed editor as an ordinary user: the database in that user's own folder ---------
home="$dir/home"
mkdir -p "$home"
((EUID != 0)) || chown nobody "$home"
(
    cd /
    exec "${as_user[@]}" env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" \
        "$launcher" >"$dir/user.log" 2>&1
) &
pids+=($!)
user=${pids[-1]}
main=$(wait_window "$user" "Kvizomat Editor 0.4")
db="$home/.local/share/kvizomat-editor/pitanja_user.dat"
[[ -f "$db" ]] || fail "no database in the user's folder ($db)"
[[ "$(stat -c %s "$db")" == 61 ]] || fail "the new database is not the empty one"
((EUID != 0)) || [[ "$(stat -c %U "$db")" == nobody ]] || fail "the database is not the user's own"
[[ -x "$home/.local/share/kvizomat-editor/kvizomat-editor" ]] || fail "no copy of the program"
cmp -s "$exe" "$home/.local/share/kvizomat-editor/kvizomat-editor" || fail "the copy differs"
[[ -z "$(find "$prefix" -name pitanja_user.dat)" ]] || fail "a database appeared in the prefix"

# One question: Enter, the five required texts, "Prihvati" (8, 4, 90 x 25 in the bottom bar of 36
# pixels), Ctrl+S.
focus "$main"
xdotool key Return
entry=$(wait_window "$user" "Unesi / Izmeni pitanje")
eval "$(xdotool getwindowgeometry --shell "$entry")"
focus "$entry"
first=1
for t in "Instalirano pitanje?" Da Ne Mozda Nikad; do
    ((first)) || xdotool key Tab
    first=0
    xdotool type --delay 15 -- "$t"
done
click_at "$entry" $((8 + 45)) $((HEIGHT - 36 + 4 + 12))
wait_hidden "$entry" "Unesi / Izmeni pitanje"
before=$(stat -c %z "$db")
focus "$main"
xdotool key ctrl+s
wait_changed "$db" "$before"
grep -q "Instalirano pitanje?" "$db" || fail "the question was not saved in the user's folder"
[[ "$("$tool" statistika "$db" | sed -n 2p)" == "  nivo I: 1" ]] ||
    fail "the saved database does not hold one question in level I"
focus "$main"
xdotool key ctrl+x
wait_exit "$user" "the installed editor"
echo "installed editor as an ordinary user: database created and saved in $db"

# --- the same with XDG_DATA_HOME set: the folder follows it ------------------------------------
xdg="$dir/xdg-data"
mkdir -p "$xdg"
((EUID != 0)) || chown nobody "$xdg"
(
    cd /
    exec "${as_user[@]}" env HOME="$home" XDG_DATA_HOME="$xdg" XDG_RUNTIME_DIR="$runtime" \
        "$launcher" >"$dir/xdg.log" 2>&1
) &
pids+=($!)
user=${pids[-1]}
main=$(wait_window "$user" "Kvizomat Editor 0.4")
[[ -f "$xdg/kvizomat-editor/pitanja_user.dat" ]] || fail "no database under XDG_DATA_HOME"
focus "$main"
xdotool key ctrl+x
wait_exit "$user" "the installed editor under XDG_DATA_HOME"
echo "installed editor with XDG_DATA_HOME: database in $xdg/kvizomat-editor"

# --- the real program run from its own folder, where the user may not write ---------------------
(
    cd /
    exec "${as_user[@]}" env HOME="$dir" XDG_RUNTIME_DIR="$runtime" "$exe" >"$dir/installed.log" 2>&1
) &
pids+=($!)
prog=${pids[-1]}
report=$(wait_window "$prog" "Kvizomat Editor 04")
focus "$report"
xdotool key Return
wait_hidden "$report" "Kvizomat Editor 04"
main=$(wait_window "$prog" "Kvizomat Editor 0.4")
focus "$main"
xdotool key ctrl+x
wait_exit "$prog" "the installed program"
[[ ! -e "$prefix/libexec/kvizomat-editor/pitanja_user.dat" ]] ||
    fail "a database appeared in the unwritable directory"
grep -q . "$dir/installed.log" && { echo "--- the program's output:"; cat "$dir/installed.log"; }
echo "installed copy in an unwritable directory: reported, showed its window, ended cleanly"
