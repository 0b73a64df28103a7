#!/usr/bin/env bash
# Installs the built program with `cmake --install` into a scratch prefix and checks what a desktop
# needs: the program in bin/, a valid desktop entry that names it and its icon, the 48x48 icon in
# the hicolor theme. Then runs the installed program where its user cannot write, as an installed
# copy in /usr/bin runs for everyone but root: it must report "Cannot create file …" under the
# application's title, then show its window, and leave without a crash.
#
# Usage: e2e_install.sh /path/to/build-directory
set -euo pipefail
build="$1"
limit=${KV_E2E_WAIT:-60}

# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"

prefix="$dir/prefix"
cmake --install "$build" --prefix "$prefix" >"$dir/install.log" || fail "cmake --install failed"

exe="$prefix/bin/kvizomat-editor"
desktop="$prefix/share/applications/kvizomat-editor.desktop"
icon="$prefix/share/icons/hicolor/48x48/apps/kvizomat-editor.png"
[[ -x "$exe" ]] || fail "no program at $exe"
[[ -f "$desktop" ]] || fail "no desktop entry at $desktop"
[[ -f "$icon" ]] || fail "no icon at $icon"

desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(key Exec)" == kvizomat-editor ]] || fail "the entry does not start kvizomat-editor"
[[ "$(key Icon)" == kvizomat-editor ]] || fail "the entry does not name the icon kvizomat-editor"
[[ "$(key Version)" == 1.4 ]] || fail "the entry's Version is not the desktop entry version"
[[ "$(key X-Kvizomat-Version)" == 0.4.0.10 ]] || fail "the entry does not carry the version"
[[ -n "$(key Name)" && -n "$(key Categories)" ]] || fail "the entry has no name or categories"
[[ "$(identify -format '%m %wx%h' "$icon")" == "PNG 48x48" ]] || fail "the icon is not a 48x48 PNG"
echo "installed: program, valid desktop entry, 48x48 icon"

# The installed program where its user may not write. Root may write anywhere, so root runs it as
# nobody (setpriv execs, so the process started here is the program itself); anyone else is kept
# out by the directory's mode.
chmod 755 "$prefix" "$prefix/bin"
chmod a-w "$prefix/bin"
start_x
as_user=()
runtime="$dir/runtime-user"
mkdir -p -m 700 "$runtime"
if ((EUID == 0)); then
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    chown nobody "$runtime"
fi
(
    cd /
    exec "${as_user[@]}" env HOME="$dir" XDG_RUNTIME_DIR="$runtime" "$exe" >"$dir/installed.log" 2>&1
) &
pids+=($!)
prog=${pids[0]}
report=$(wait_window "$prog" "Kvizomat Editor 04")
focus "$report"
xdotool key Return
wait_hidden "$report" "Kvizomat Editor 04"
main=$(wait_window "$prog" "Kvizomat Editor 0.4")
focus "$main"
xdotool key ctrl+x
wait_exit "$prog" "the installed program"
[[ ! -e "$prefix/bin/pitanja_user.dat" ]] || fail "a database appeared in the unwritable directory"
grep -q . "$dir/installed.log" && { echo "--- the program's output:"; cat "$dir/installed.log"; }
echo "installed copy in an unwritable directory: reported, showed its window, ended cleanly"
