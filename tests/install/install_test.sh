#!/usr/bin/env bash
# The suite installed into a DESTDIR, as make install and the Debian package
# install it: every file in its place (and nothing outside the layout), the
# programs answering --version from there, the manual pages read without a
# warning, the desktop entries valid, the completions completing.
#
# usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install"
}
root="$work/root/usr"

expected=(
  bin/gyfedit bin/gyfview bin/dosrun bin/gyfconv games/drox
  share/man/man1/gyfedit.1.gz share/man/man1/gyfview.1.gz share/man/man1/dosrun.1.gz
  share/man/man1/gyfconv.1.gz share/man/man6/drox.6.gz
  share/applications/drox.desktop share/applications/gyfedit.desktop share/applications/gyfview.desktop
  share/icons/hicolor/scalable/apps/drox.svg share/icons/hicolor/scalable/apps/gyfedit.svg
  share/icons/hicolor/scalable/apps/gyfview.svg
  share/bash-completion/completions/dosrun share/bash-completion/completions/gyfconv
  share/doc/dospc/copyright share/doc/dospc/changelog.gz
)
for f in "${expected[@]}"; do
  [[ -f $root/$f ]] || fail "not installed: /usr/$f"
done
# Whatever else is installed keeps to the layout (packaging/install_layout.cmake).
stray=$(cd "$root" && find . -type f | sed 's|^\./||' |
  grep -Ev '^(bin|games)/[^/]+$|^lib/([^/]+/)?dospc/[^/]+$|^share/(man/man[1-8]|applications|icons/hicolor/[^/]+/apps|bash-completion/completions|doc/dospc)/[^/]+$' || true)
[[ -z $stray ]] || fail "installed outside the layout: $stray"

for p in bin/gyfedit bin/gyfview bin/dosrun games/drox; do
  name=$(basename "$p")
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/$p" --version </dev/null) || fail "$name --version exits with $?"
  [[ $out == "$name $version" ]] || fail "$name --version says '$out', not '$name $version'"
done
grep -q '^gyfconv ' <<<"$("$root/bin/gyfconv" --version)" || fail "gyfconv --version"

# Where the build has the film encoders, the installed dosrun finds them
# beside itself.
if [[ -n $(find "$build/lib" -name film-encoders.so 2>/dev/null) ]]; then
  [[ -n $(find "$root/lib" -name film-encoders.so 2>/dev/null) ]] || fail "the film encoders are not installed"
  "$root/bin/dosrun" -q gyfview -e 'wait 500' --video "$work/film.gif" </dev/null >"$work/film.log" 2>&1 ||
    fail "the installed dosrun cannot film: $(cat "$work/film.log")"
  [[ -s $work/film.gif ]] || fail "the installed dosrun wrote no film"
fi

# Where the build has the window, the installed programs open its module
# beside them: SDL itself then says there is no display to open.
if [[ -n $(find "$build/lib" -name window-host.so 2>/dev/null) ]]; then
  [[ -n $(find "$root/lib" -name window-host.so 2>/dev/null) ]] || fail "the window host's module is not installed"
  for program in bin/gyfedit games/drox; do
    said=$(PCHOST=window DISPLAY=:987 SDL_VIDEODRIVER=x11 "$root/$program" </dev/null 2>&1 || true)
    [[ $said == *"PCHOST=window: no display"* ]] || fail "the installed $program opens no window host: $said"
  done
fi

for page in "$root"/share/man/man*/*.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
  lexgrog "$page" >/dev/null || fail "$(basename "$page"): lexgrog finds no NAME line"
done

if command -v desktop-file-validate >/dev/null; then
  for entry in "$root"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "$out"
    [[ -z $out ]] || fail "$(basename "$entry"): $out"
  done
fi

# The completions, in a bash with bash-completion's own functions.
for c in "$root"/share/bash-completion/completions/*; do
  bash -n "$c" || fail "$(basename "$c") is no bash"
done
helpers=/usr/share/bash-completion/bash_completion
if [[ -f $helpers ]]; then
  complete_words() {  # the words bash offers for the command line "$@" (the last word being completed)
    PATH="$root/bin:$PATH" bash -c '
      source "$1"; source "$2"; shift 2
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}"' x "$helpers" "$root/share/bash-completion/completions/$1" "$@"
  }
  check() {  # check "WANTED" WORDS...: the offers include WANTED
    local wanted=$1
    shift
    # Taken whole before grep reads it: grep -q leaves at its first match, and
    # under pipefail the writer's broken pipe would fail the check.
    local offers
    offers=$(complete_words "$@")
    grep -qx -- "$wanted" <<<"$offers" || fail "completing '$*' offers no '$wanted': $(paste -sd' ' <<<"$offers")"
  }
  mkdir -p "$work/cwd/pics" && touch "$work/cwd/tour.dos" && cd "$work/cwd"
  check --script dosrun --scr
  check gyfedit dosrun gyf
  check gyfview dosrun -q gyfv
  check tour.dos dosrun --script t
  check pics dosrun -C p
  check --crop gyfconv --cr
  check xbin gyfconv --to x
  check 24bit gyfconv --colour 2
fi
echo "installed as expected"
