#!/usr/bin/env bash
# Every program prints the same version and build after its own name.
# Usage: version_test.sh "V1.0-A (build 1.0.0)" NAME PROGRAM [NAME PROGRAM...]
set -uo pipefail
line=$1
shift
failed=0
while [ $# -ge 2 ]; do
    got=$("$2" --version 2>&1)
    if [ "$got" != "$1 $line" ]; then
        echo "FAIL: $2 --version printed '$got', expected '$1 $line'"
        failed=1
    fi
    shift 2
done
[ "$failed" = 0 ] && echo "versions: all agree on $line"
exit "$failed"
