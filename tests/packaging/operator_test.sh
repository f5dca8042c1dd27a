#!/usr/bin/env bash
# The operator's path as README, vxd(8) and the unit give it, tried by an
# admin who is not root but a member of the service's group: the state
# directory as the package makes it (setgid, the group's, 2770), vxctl
# --dir naming it from anywhere, no sudo. The user and the group are made
# for the test and removed after; nothing else of the machine is touched.
# Usage: operator_test.sh VXCTL UNIT POSTINST
vxctl=$1
unit=$2
postinst=$3
source "$(dirname "$0")/common.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: making a user and a group needs root"
  exit 77
fi

# The layout the test builds is the package's: the unit and the maintainer
# script say 2770.
grep -qx 'StateDirectoryMode=2770' "$unit" || fail "the unit's StateDirectoryMode is not 2770"
grep -q 'install -d -o veltrax -g veltrax -m 2770 "$d"' "$postinst" || fail "postinst does not make 2770 directories"

group=vxop$$
admin=vxadm$$
groupadd "$group" || exit 1
useradd -M -N -g users -G "$group" -s /usr/sbin/nologin "$admin" || { groupdel "$group"; exit 1; }
trap 'userdel "$admin"; groupdel "$group"; rm -rf "$scratch"' EXIT

chmod 0711 "$scratch"
install -m 0755 "$vxctl" "$scratch/vxctl"
state=$scratch/state
# As postinst makes /var/lib/veltrax (owned by the service's user there).
install -d -g "$group" -m 2770 "$state" "$state/log"

# The admin, from the root directory, with nothing of root's environment.
as_admin() {
  (cd / && setpriv --reuid="$admin" --regid=users --groups="$group" -- \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent "$@")
}
run() {
  local out
  out=$(as_admin "$@" 2>&1) || fail "as $admin: $* ended with $?: $out"
  echo "$out"
}

run "$scratch/vxctl" --dir "$state" agents add hall --ip 1.1.1.1 --all >/dev/null
run "$scratch/vxctl" --dir "$state" agents mode hall active >/dev/null
run "$scratch/vxctl" --dir "$state" agents edit hall --poll 1 >/dev/null
run "$scratch/vxctl" --dir "$state" agents list | grep -q '^hall' || fail "agents list does not show hall"
run "$scratch/vxctl" --dir "$state" balance hall --step --polls 1 --quiet >/dev/null

# Every file made there is the group's, and nobody else's.
while IFS= read -r f; do
  [ "$(stat -c %G "$f")" = "$group" ] || fail "$f is not group $group: $(stat -c '%U:%G %a' "$f")"
  [ $(( 0$(stat -c %a "$f") & 07 )) -eq 0 ] || fail "others may use $f: $(stat -c %a "$f")"
done < <(find "$state" -mindepth 1)
[ -n "$(find "$state" -maxdepth 1 -name 'hall *.dat')" ] || fail "no data file of hall"

# Someone outside the group gets nothing.
nobody_out=$(cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$scratch/vxctl" --dir "$state" agents list 2>&1)
[ $? -eq 1 ] || fail "a user outside the group entered the directory: $nobody_out"

[ "$failed" = 0 ] && echo "operator: a member of group $group manages agents in a 2770 directory without sudo"
exit "$failed"
