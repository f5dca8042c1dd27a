#!/usr/bin/env bash
# Each manual page renders with man(1) without a single groff warning, and
# its NAME line is one whatis(1) can read.
# Usage: man_test.sh PAGE...
set -uo pipefail
failed=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: man --warnings:"
        echo "$warnings"
        failed=1
    fi
    if command -v lexgrog >/dev/null && ! lexgrog "$page" >/dev/null; then
        echo "FAIL: $page: no whatis entry (lexgrog)"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "man pages: $# rendered without warnings"
exit "$failed"
