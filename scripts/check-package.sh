#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as Debian would and as its users
# will: lintian with no error and no warning, the hardening of both programs, the desktop entry,
# the AppStream metadata, the tool's manual page against its --help, and then the install test
# (tests/e2e_install.sh: installed, used by two users at once, purged). Run as root; it installs
# the package for the test and purges it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
for p in lintian devscripts appstream desktop-file-utils help2man; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        { apt-get -o DPkg::Lock::Timeout=900 update &&
            apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends lintian \
                devscripts appstream desktop-file-utils help2man; } >/dev/null
done

deb=$(bash scripts/package.sh)
log="$(dirname "$deb")/build.log"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
failed=0
check() {
    local what="$1"
    shift
    if "$@" >"$tree/.out" 2>&1; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        cat "$tree/.out" >&2
        failed=1
    fi
}

# Errors and warnings fail (lintian's own --fail-on default); info tags are judged in
# debian/kvizomat-editor.lintian-overrides and shown here.
lintian_clean() {
    local out rc=0
    out=$(lintian --info --fail-on error,warning "$deb" 2>&1) || rc=$?
    grep -v '^running with root' <<<"$out" || true
    ((rc == 0)) && ! grep -q '^[EW]:' <<<"$out"
}
check "lintian: no error, no warning" lintian_clean

# PIE, the stack protector, full RELRO and immediate binding by hardening-check itself. Two of its
# findings cannot be had on Debian 12 and are checked here instead: it counts fortified calls,
# and the compiler made none (it knows the size of no buffer passed), so every compile line must
# carry -D_FORTIFY_SOURCE; and it wants the control-flow protection mark on the whole program,
# which Debian 12's C library start files (Scrt1.o, crti.o) do not carry, so the program's own
# code must have the landing instructions that -fcf-protection puts at every function's entry.
check "hardening-check: PIE, stack protector, RELRO, bind-now" \
    hardening-check --nofortify --nocfprotection "$tree/usr/bin/kvizomat-editor" "$tree/usr/bin/kvizomat-tool"
fortified() {
    local compiles
    compiles=$(grep -E '(c\+\+|g\+\+) .* -c ' "$log")
    [[ -n "$compiles" ]] && ! grep -v -- '-D_FORTIFY_SOURCE=2' <<<"$compiles"
}
check "every file compiled with -D_FORTIFY_SOURCE=2" fortified
cf_protected() {
    local exe n
    for exe in "$tree/usr/bin/kvizomat-editor" "$tree/usr/bin/kvizomat-tool"; do
        n=$(objdump -d "$exe" | grep -c endbr64)
        echo "$exe: $n function entries marked"
        ((n > 100)) || return 1
    done
}
check "control-flow protection in the programs' code" cf_protected

check "desktop-file-validate" desktop-file-validate "$tree/usr/share/applications/kvizomat-editor.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$tree/usr/share/metainfo/kvizomat-editor.metainfo.xml"

# The tool's page is the one help2man makes from the packaged tool's --help and --version.
same_page() {
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp) sh packaging/tool-manpage.sh help2man \
        "$tree/usr/bin/kvizomat-tool" packaging/kvizomat-tool.h2m >"$tree/expected.1" &&
        diff <(zcat "$tree/usr/share/man/man1/kvizomat-tool.1.gz") "$tree/expected.1"
}
check "kvizomat-tool(1) in step with its --help" same_page
((failed == 0)) || exit 1

bash tests/e2e_install.sh "$deb"
