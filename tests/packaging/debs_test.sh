#!/usr/bin/env bash
# The Debian packages CPack makes from the build: names, the project's
# version, sections, descriptions, Depends computed from the shared
# libraries, maintainer scripts, and the files each package holds (under
# /usr, with its copyright and changelog).
# Usage: debs_test.sh CPACK_CONFIG VERSION
config=$1
version=$2
source "$(dirname "$0")/common.sh"
out=$scratch

cpack --config "$config" -B "$out" >/dev/null || { echo "FAIL: cpack"; exit 1; }
arch=$(dpkg --print-architecture)

# package FILE...: the files the package must hold (paths in the archive).
package() {
  local name=$1 deb
  shift
  deb="$out/${name}_${version}_${arch}.deb"
  if [ ! -f "$deb" ]; then
    fail "no $name package ($(cd "$out" && ls -1 ./*.deb 2>/dev/null | tr '\n' ' '))"
    return
  fi
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$name: Package field"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name: Version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "$name: Section $(dpkg-deb -f "$deb" Section)"
  # Depends from dpkg-shlibdeps: the C library at least, with a version.
  dpkg-deb -f "$deb" Depends | grep -Eq 'libc6 \(>= [0-9.]+\)' ||
    fail "$name: Depends not computed from its libraries: '$(dpkg-deb -f "$deb" Depends)'"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "$name: no long description"
  local files
  files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for path in "$@" "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.gz"; do
    grep -qx -- "$path" <<<"$files" || fail "$name: no $path"
  done
  grep -v '^/usr/' <<<"$files" | grep -vx '/' | grep -q . &&
    fail "$name: files outside /usr: $(grep -v '^/usr/' <<<"$files" | grep -vx '/' | head -3 | tr '\n' ' ')"
  DEB=$deb
}

package veltrax-cli /usr/bin/vxctl /usr/bin/vx-hubsim /usr/share/veltrax/scenarios/full.json \
  /usr/share/man/man1/vxctl.1.gz /usr/share/man/man1/vx-hubsim.1.gz \
  /usr/share/bash-completion/completions/vxctl

if grep -E '^set\(CPACK_COMPONENTS_ALL ' "$config" | grep -q desktop; then
  package veltrax /usr/bin/veltrax /usr/share/doc/veltrax/Veltrax.html /usr/share/applications/veltrax.desktop \
    /usr/share/icons/hicolor/48x48/apps/veltrax.png /usr/share/man/man1/veltrax.1.gz
  dpkg-deb -f "$DEB" Depends | grep -q 'libqt6widgets6' || fail "veltrax: Depends lacks Qt's widgets"
fi

if grep -E '^set\(CPACK_COMPONENTS_ALL ' "$config" | grep -q daemon; then
  package veltrax-daemon /usr/sbin/vxd /usr/share/man/man8/vxd.8.gz
  control=$(mktemp -d -p "$out")
  dpkg-deb -e "$DEB" "$control"
  for script in postinst prerm postrm; do
    [ -x "$control/$script" ] || fail "veltrax-daemon: no $script"
  done
  grep -q 'adduser --system' "$control/postinst" || fail "veltrax-daemon: postinst makes no system user"
  dpkg-deb -f "$DEB" Depends | grep -q adduser || fail "veltrax-daemon: Depends lacks adduser"
fi

[ "$failed" = 0 ] && echo "packages: $(cd "$out" && ls -1 ./*.deb | tr '\n' ' ')"
exit "$failed"
