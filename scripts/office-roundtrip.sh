#!/usr/bin/env bash
# Workbooks through real spreadsheet programs: the questions are written as .xlsx and .ods, opened
# and saved again by LibreOffice Calc (headless) and by Gnumeric (ssconvert), .xlsx to .xlsx and
# .ods to .ods, and the rows read back from what each program saved must equal the questions
# written, byte for byte.
#
#   scripts/office-roundtrip.sh [BUILD_DIR] [PER_LEVEL]
#
# BUILD_DIR is a build of the project with the target workbook_probe (default build/test);
# PER_LEVEL is the number of questions per level of the full test database (default 65535, the
# most the file format allows; Calc takes a few minutes over it). Two databases go through: the
# full test database (every byte a text may hold, at every length) and a small one of the texts a
# spreadsheet most likes to change ("1/2", "007", "=1+1", "1e5", "+381", blanks at the ends ...).
#
# Uses whichever of LibreOffice Calc (Debian: libreoffice-calc-nogui) and Gnumeric (gnumeric) is
# installed, and needs at least one. Too heavy for the test suite, so it is run by hand; it exits
# 0 when every round trip is equal.
set -euo pipefail
build=${1:-build/test}
perLevel=${2:-65535}
probe=$build/tests/workbook_probe
if [[ ! -x $probe ]]; then
    echo "no $probe: build it with cmake --build $build --target workbook_probe" >&2
    exit 2
fi
soffice=$(command -v soffice || command -v libreoffice || true)
ssconvert=$(command -v ssconvert || true)
if [[ -z $soffice && -z $ssconvert ]]; then
    echo "neither LibreOffice (apt-get install libreoffice-calc-nogui) nor Gnumeric" \
        "(apt-get install gnumeric) is installed" >&2
    exit 2
fi
[[ -n $soffice ]] || echo "LibreOffice is not installed: only Gnumeric's round trips"
[[ -n $ssconvert ]] || echo "Gnumeric is not installed: only LibreOffice's round trips"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A profile of its own, so that a running LibreOffice of the user's is neither used nor changed.
profile="file://$work/profile"
mkdir -p "$work/calc" "$work/gnumeric"

"$probe" database awkward "$work/awkward.dat"
"$probe" database full "$work/full.dat" "$perLevel"

# Saves $1 again as $2 with program $3 (calc or gnumeric); false when it did not.
saveAgain() {
    local book=$1 saved=$2 program=$3 ext=${1##*.}
    if [[ $program == calc ]]; then
        local filter
        filter=$([[ $ext == xlsx ]] && echo 'xlsx:Calc MS Excel 2007 XML' || echo 'ods:calc8')
        "$soffice" -env:UserInstallation="$profile" --headless --convert-to "$filter" \
            --outdir "$(dirname "$saved")" "$book" > "$work/program.log" 2>&1
    else
        local type
        type=$([[ $ext == xlsx ]] && echo 'Gnumeric_Excel:xlsx2' || echo 'Gnumeric_OpenCalc:odf')
        "$ssconvert" --export-type="$type" "$book" "$saved" > "$work/program.log" 2>&1
    fi && [[ -s $saved ]]
}

programs=()
[[ -z $soffice ]] || programs+=(calc)
[[ -z $ssconvert ]] || programs+=(gnumeric)
failed=0
for db in awkward full; do
    for ext in xlsx ods; do
        book="$work/$db.$ext"
        "$probe" write "$work/$db.dat" "$book"
        "$probe" compare "$work/$db.dat" "$book" || failed=1
        for program in "${programs[@]}"; do
            saved="$work/$program/$db.$ext"
            start=$(date +%s)
            if ! saveAgain "$book" "$saved" "$program"; then
                echo "$db.$ext: $program did not save it again:" >&2
                cat "$work/program.log" >&2
                failed=1
                continue
            fi
            echo "$db.$ext: opened and saved by $program in $(($(date +%s) - start)) s"
            "$probe" compare "$work/$db.dat" "$saved" || failed=1
        done
    done
done
if ((failed)); then
    echo "office round trip: DIFFERENCES (see above)"
else
    echo "office round trip: every row equal"
fi
exit "$failed"
