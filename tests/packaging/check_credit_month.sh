#!/bin/sh
# The credit line's month and year are those of the build, not of the
# configuring: one build folder, built in two months, says the second.
#
# Usage: check_credit_month.sh SOURCE_DIR WORK_DIR
set -eu

source_dir=$1
work_dir=$2
. "$(dirname "$0")/checks.sh"

build_dir="$work_dir/build"
# 1 January 1970 and 1 March 2001, 00:00 UTC.
january_1970=0
march_2001=983404800

build_in() {
    SOURCE_DATE_EPOCH=$1 cmake --build "$build_dir" -j 4 --target kestrum_app \
        >>"$work_dir/build.log" 2>&1
}

# The credit line as it stands in the built calculator.
credit_line() {
    LC_ALL=C grep -a -o 'Kestrum by O\.R\. . [A-Z][a-z][a-z] [0-9]*' "$build_dir/libkestrum_app.a" | head -n 1
}

if ! SOURCE_DATE_EPOCH=$january_1970 cmake -S "$source_dir" -B "$build_dir" \
    >"$work_dir/build.log" 2>&1 || ! build_in $january_1970; then
    cat "$work_dir/build.log" >&2
    echo "FAIL: the calculator does not build" >&2
    exit 1
fi
case $(credit_line) in
*"Jan 1970") ;;
*) fail "built in January 1970, the credit line says: $(credit_line)" ;;
esac

if ! build_in $march_2001; then
    cat "$work_dir/build.log" >&2
    echo "FAIL: the calculator does not build again" >&2
    exit 1
fi
case $(credit_line) in
*"Mar 2001") ;;
*) fail "built again in March 2001, the credit line says: $(credit_line)" ;;
esac

finish_checks "credit month"
