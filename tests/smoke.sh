#!/usr/bin/env bash
# Starts the real program under a virtual X server in an empty directory and checks that its
# window appears and that it creates its 61-byte database beside itself.
set -euo pipefail
exe="$1"
limit=${KV_E2E_WAIT:-30}

# The X server of the end-to-end tests: a display of its own, chosen by the server itself, that
# does not reset between clients.
# shellcheck source=e2e_lib.sh
source "$(dirname "$0")/e2e_lib.sh"
start_x

cp "$exe" "$dir/kvizomat-editor"
(cd "$dir" && exec ./kvizomat-editor >"$dir/editor.log" 2>&1) &
pids+=($!)
wait_window "${pids[-1]}" "Kvizomat Editor 0.4" >/dev/null
size=$(stat -c %s "$dir/pitanja_user.dat")
[[ "$size" == 61 ]] || fail "pitanja_user.dat is $size bytes, not 61"
echo "window shown, database created (61 bytes)"
