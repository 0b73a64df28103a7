#!/bin/sh
# kvizomat-tool(1), made by help2man from the tool's own --help and --version and the sections of
# kvizomat-tool.h2m, with the headings help2man writes in English named in Serbian, as the page's
# text is (and the month of its date). The build and scripts/check-package.sh both make the page this way, so that the page
# installed is the one the packaged tool's --help gives.
#
# Usage: tool-manpage.sh HELP2MAN TOOL H2M [PAGE]
# The page goes to PAGE, or to standard output.
set -eu
if [ $# -ge 4 ]; then
    exec >"$4"
fi
"$1" --no-info --section=1 --manual="Korisnicke komande" --include="$3" "$2" |
    sed -e 's/^\.SH NAME$/.SH IME/' \
        -e 's/^\.SH SYNOPSIS$/.SH SINOPSIS/' \
        -e 's/^\.SH DESCRIPTION$/.SH OPIS/' \
        -e 's/^\.SH OPTIONS$/.SH OPCIJE/' \
        -e 's/^\.SH FILES$/.SH DATOTEKE/' \
        -e 's/^\.SH ENVIRONMENT$/.SH OKRUZENJE/' \
        -e '/^\.TH/s/"January /"januar /' \
        -e '/^\.TH/s/"February /"februar /' \
        -e '/^\.TH/s/"March /"mart /' \
        -e '/^\.TH/s/"April /"april /' \
        -e '/^\.TH/s/"May /"maj /' \
        -e '/^\.TH/s/"June /"jun /' \
        -e '/^\.TH/s/"July /"jul /' \
        -e '/^\.TH/s/"August /"avgust /' \
        -e '/^\.TH/s/"September /"septembar /' \
        -e '/^\.TH/s/"October /"oktobar /' \
        -e '/^\.TH/s/"November /"novembar /' \
        -e '/^\.TH/s/"December /"decembar /' \
        -e 's/^\.SH "SEE ALSO"$/.SH "VIDI JOS"/'
