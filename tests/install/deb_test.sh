#!/usr/bin/env bash
# The Debian package made from the build (cpack, as make deb makes it):
# lintian finds no error in it, it depends on the libraries its programs
# link, and it holds the programs where Debian keeps them. Skipped (77)
# where lintian or the package tools are not installed.
#
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$(ls "$work"/out/*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libpng16-16; do
  [[ $depends == *"$lib"* ]] || fail "Depends names no $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/games/drox ./usr/bin/gyfedit ./usr/share/man/man6/drox.6.gz ./usr/share/doc/dospc/copyright; do
  grep -q " $f\$" <<<"$contents" || fail "the package holds no $f"
done
for module in film-encoders.so window-host.so; do
  grep -q "/dospc/$module\$" <<<"$contents" || fail "the package holds no $module"
done
grep -v ' root/root ' <<<"$contents" && fail "files not owned by root"

# lintian's verdict, every tag shown; errors fail.
lintian --no-tag-display-limit --display-info "$deb" | tee "$work/lintian.log" || true
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian reports errors"
fi
echo "$(basename "$deb"): no lintian errors"
