#!/usr/bin/env bash
# kvizomat-tool(1) as the build made it, and the --help it is made from: the page's sections are
# named in Serbian (its text is Serbian), it has a synopsis, and every option of --help is an item
# of its own, named apart from its text; --help itself fits in 80 columns.
set -euo pipefail
page=$1
tool=$2
fail() {
    echo "FAIL: $*"
    exit 1
}
for section in IME SINOPSIS OPIS DATOTEKE '"VIDI JOS"'; do
    grep -qx "\.SH $section" "$page" || fail "no section $section"
done
if grep -E '^\.SH (NAME|SYNOPSIS|DESCRIPTION|OPTIONS|FILES|ENVIRONMENT|"SEE ALSO")$' "$page"; then
    fail "a section named in English"
fi
grep -A1 -x '\.SH SINOPSIS' "$page" | grep -q 'kvizomat-tool' || fail "the synopsis names no command"
wide=$("$tool" --help | awk 'length($0) > 80')
[[ -z "$wide" ]] || fail "--help wider than 80 columns: $wide"

# The items' names as the page shows them: the line after each .TP, without its fonts.
items=$(awk 'tp { print; tp = 0 } /^\.TP$/ { tp = 1 }' "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g')
options=0
while IFS= read -r line; do
    name=$(sed -E 's/^ +//; s/  +.*$//' <<<"$line")
    grep -qxF -- "$name" <<<"$items" || fail "option \"$name\" is not an item of its own: $(grep -F -- "${name%% *}" <<<"$items" || true)"
    options=$((options + 1))
done < <("$tool" --help | sed -n '/^Opcije:/,/^$/p' | grep -E '^  -')
((options >= 6)) || fail "only $options options found in --help"
echo "ok: $options options, each an item of its own"
