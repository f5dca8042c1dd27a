# What the packaging checks share, sourced by each: a scratch directory
# removed at the end, and failures collected so that one run names them all.
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
