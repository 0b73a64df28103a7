#!/usr/bin/env bash
# Starts the real program under a virtual X server in an empty directory and checks that its
# window appears and that it creates its 61-byte database beside itself.
set -euo pipefail
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/kvizomat-editor"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1/kvizomat-editor" & pid=$!
    found=
    for _ in $(seq 150); do
        if xdotool search --name "^Kvizomat Editor 0.4$" >/dev/null 2>&1; then found=1; break; fi
        sleep 0.1
    done
    kill "$pid"; wait "$pid" 2>/dev/null || true
    [[ -n "$found" ]] || { echo "the main window did not appear"; exit 1; }
' _ "$dir"
size=$(stat -c %s "$dir/pitanja_user.dat")
[[ "$size" == 61 ]] || { echo "pitanja_user.dat is $size bytes, not 61"; exit 1; }
echo "window shown, database created (61 bytes)"
