# Sourced by the integration tests that compare two sets of outputs; uses the sourcing script's
# $tmp folder and its fail function.
#
# compare_outputs X Y WHAT WHO: a failure for WHAT unless the folders X and Y hold the same files
# with the same bytes (and hold something). WHO names the two sides in the message.
compare_outputs() {
    local x=$1 y=$2 what=$3 who=$4
    (cd "$x" && find . -type f | sort) >"$tmp/x.list"
    (cd "$y" && find . -type f | sort) >"$tmp/y.list"
    if ! diff "$tmp/x.list" "$tmp/y.list" >&2; then fail "$what: $who wrote different files"; return; fi
    [ -s "$tmp/x.list" ] || fail "$what: nothing written"
    while read -r f; do cmp -s "$x/$f" "$y/$f" || fail "$what: $f differs"; done <"$tmp/x.list"
}
