# What both packaging checks share: a fresh work folder, failures counted
# rather than stopping at the first, and one verdict at the end.
# Sourced with work_dir set.

rm -rf "$work_dir"
mkdir -p "$work_dir"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Exits non-zero if any check failed; $1 names what was checked.
finish_checks() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1: all checks passed"
}
