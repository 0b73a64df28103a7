#!/usr/bin/env bash
# Installs what is needed, builds the editor (Release) and starts it. On a display it installs the
# editor and the tool for the user who runs it, in ~/.local (programs in ~/.local/bin, the menu
# entry, the icon and the manual pages beside them), and starts that copy, which keeps the
# database where an installed editor keeps it: ~/.local/share/kvizomat-editor/pitanja_user.dat,
# never inside the build folder. Without a display it starts the built editor under a virtual X
# server, saves a screenshot once the window is up, and closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
prefix="$HOME/.local"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    cmake --build build/release
    cmake --install build/release >/dev/null
    data="${XDG_DATA_HOME:-}"
    [[ "$data" == /* ]] || data="$HOME/.local/share"
    echo "Installed in $prefix/bin; the database is $data/kvizomat-editor/pitanja_user.dat"
    exec "$prefix/bin/kvizomat-editor"
fi
cmake --build build/release --target kvizomat-editor
exe="$PWD/build/release/kvizomat-editor"
shot="$PWD/build/release/screenshot.png"
# -noreset: the server would otherwise reset each time the polling xdotool leaves while the editor
# has not connected yet, and drop the editor's connection if it came just then.
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -c '
    "$1" & pid=$!
    for _ in $(seq 100); do
        xdotool search --name "^Kvizomat Editor 0.4$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 1
    import -window root "$2"
    kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$exe" "$shot"
echo "No display here: the editor ran under Xvfb. Screenshot: $shot"
