#!/usr/bin/env bash
# Workbooks through a real spreadsheet program: the questions are written as .xlsx and .ods,
# opened and saved again by LibreOffice Calc (headless, .xlsx to .xlsx and .ods to .ods), and the
# rows read back from what Calc saved must equal the questions written, byte for byte.
#
#   scripts/office-roundtrip.sh [BUILD_DIR] [PER_LEVEL]
#
# BUILD_DIR is a build of the project with the target workbook_probe (default build/test);
# PER_LEVEL is the number of questions per level of the full test database (default 65535, the
# most the file format allows; Calc takes a few minutes over it). Two databases go through: the
# full test database (every byte a text may hold, at every length) and a small one of the texts a
# spreadsheet most likes to change ("1/2", "007", "=1+1", "1e5", "+381", blanks at the ends ...).
#
# Needs LibreOffice Calc (Debian: apt-get install libreoffice-calc-nogui). Too heavy for the test
# suite, so it is run by hand; it exits 0 when every round trip is equal.
set -euo pipefail
build=${1:-build/test}
perLevel=${2:-65535}
probe=$build/tests/workbook_probe
if [[ ! -x $probe ]]; then
    echo "no $probe: build it with cmake --build $build --target workbook_probe" >&2
    exit 2
fi
soffice=$(command -v soffice || command -v libreoffice || true)
if [[ -z $soffice ]]; then
    echo "LibreOffice is not installed (apt-get install libreoffice-calc-nogui)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A profile of its own, so that a running LibreOffice of the user's is neither used nor changed.
profile="file://$work/profile"
mkdir -p "$work/saved"

"$probe" database awkward "$work/awkward.dat"
"$probe" database full "$work/full.dat" "$perLevel"

failed=0
for db in awkward full; do
    for ext in xlsx ods; do
        book="$work/$db.$ext"
        "$probe" write "$work/$db.dat" "$book"
        filter=$([[ $ext == xlsx ]] && echo 'xlsx:Calc MS Excel 2007 XML' || echo 'ods:calc8')
        start=$(date +%s)
        if ! "$soffice" -env:UserInstallation="$profile" --headless --convert-to "$filter" \
            --outdir "$work/saved" "$book" > "$work/soffice.log" 2>&1 ||
            [[ ! -s $work/saved/$db.$ext ]]; then
            echo "$db.$ext: LibreOffice did not save it again:" >&2
            cat "$work/soffice.log" >&2
            failed=1
            continue
        fi
        echo "$db.$ext: opened and saved by LibreOffice in $(($(date +%s) - start)) s"
        "$probe" compare "$work/$db.dat" "$book" || failed=1
        "$probe" compare "$work/$db.dat" "$work/saved/$db.$ext" || failed=1
    done
done
if ((failed)); then
    echo "office round trip: DIFFERENCES (see above)"
else
    echo "office round trip: every row equal"
fi
exit "$failed"
