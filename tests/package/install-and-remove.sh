#!/usr/bin/env bash
# Makes the package with scripts/package, checks what it holds and what lintian says of it, installs
# it with dpkg, checks that cobalt-host (from /usr/bin) tells its version, has its manual page and
# finds the plug-in in /usr/lib/vst3, and removes the package again, also when a check fails.
# Usage: install-and-remove.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "SKIPPED: installing a package needs root or password-free sudo"
    exit 77
  fi
fi
# A run that was killed (a timeout) cannot remove its package: the marker tells the next run that the
# installed package is a leftover of this test and not someone's installation.
marker=/run/cobaltine-package-test.installed
if dpkg-query -W -f='${Status}' cobaltine 2>/dev/null | grep -q "installed"; then
  if [ -e "$marker" ]; then
    echo "removing the package a killed run of this test left installed"
    "${as_root[@]}" dpkg -r cobaltine >/dev/null && "${as_root[@]}" rm -f "$marker"
  else
    echo "SKIPPED: a cobaltine package is already installed here; this test leaves it alone"
    exit 77
  fi
fi

work=$(mktemp -d)
installed=0
finish() {
  local status=$?
  if [ "$installed" = 1 ]; then
    if dpkg_retry -r cobaltine >"$work/remove.log" 2>&1; then
      "${as_root[@]}" rm -f "$marker"
    else
      echo "FAIL: dpkg -r cobaltine"
      cat "$work/remove.log"
      status=1
    fi
  fi
  rm -rf "$work"
  exit $status
}
trap finish EXIT
trap 'exit 1' INT TERM

# dpkg takes one lock for the whole machine: wait for another dpkg or apt to finish rather than fail.
dpkg_retry() {
  local attempt
  for attempt in $(seq 1 60); do
    if "${as_root[@]}" dpkg "$@" 2>"$work/dpkg.err"; then return 0; fi
    grep -q "lock" "$work/dpkg.err" || { cat "$work/dpkg.err" >&2; return 1; }
    sleep 2
  done
  cat "$work/dpkg.err" >&2
  return 1
}

failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports FAIL with its output when it fails
  local description=$1
  shift
  if "$@" >"$work/check.out" 2>&1; then
    echo "ok: $description"
  else
    echo "FAIL: $description"
    sed 's/^/    /' "$work/check.out"
    failures=$((failures + 1))
  fi
}

package=$(COBALT_BUILD_DIR="$build_dir" COBALT_PACKAGE_DIR="$work" "$source_dir/scripts/package" 2>"$work/package.log")
if [ -z "$package" ] || [ ! -f "$package" ]; then
  echo "FAIL: scripts/package made no package"
  cat "$work/package.log"
  exit 1
fi
echo "package: $(basename "$package")"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libcairo2 libx11-6 libsndfile1 libjack-jackd2-0; do
  check "depends on $library" grep -q "$library" <<<"$depends"
done
check "recommends the file dialog program" bash -c "dpkg-deb -f '$package' Recommends | grep -qw zenity"
check "the package holds only what it ships" bash -c "
  dpkg-deb -c '$package' | awk '{print \$6}' | grep -v '/\$' | sort >'$work/files' &&
  diff -u - '$work/files' <<'EOF'
./usr/bin/cobalt-host
./usr/lib/lv2/Cobaltine.lv2/Cobaltine.so
./usr/lib/lv2/Cobaltine.lv2/Cobaltine.ttl
./usr/lib/lv2/Cobaltine.lv2/Cobaltine_ui.so
./usr/lib/lv2/Cobaltine.lv2/manifest.ttl
./usr/lib/lv2/Cobaltine.lv2/presets.ttl
./usr/lib/vst3/Cobaltine.vst3/Contents/x86_64-linux/Cobaltine.so
./usr/share/doc/cobaltine/README.md
./usr/share/doc/cobaltine/changelog.gz
./usr/share/doc/cobaltine/copyright
./usr/share/man/man1/cobalt-host.1.gz
EOF"
# lintian: no error, and none of the warnings a package made this way used to get.
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$package" >"$work/lintian.out" 2>&1
  sed 's/^/    lintian: /' "$work/lintian.out"
  check "lintian reports no error" bash -c "! grep -q '^E:' '$work/lintian.out'"
  check "lintian reports none of the fixed warnings" bash -c "! grep -Eq \
    'no-changelog|no-copyright-file|unstripped-binary|hardening-no|extended-description-line-too-long|no-manual-page|binary-without-manpage' \
    '$work/lintian.out'"
else
  echo "FAIL: lintian is not installed (scripts/setup installs it)"
  failures=$((failures + 1))
fi

installed=1
"${as_root[@]}" touch "$marker"
if ! dpkg_retry -i "$package" >"$work/install.log"; then
  echo "FAIL: dpkg -i"
  cat "$work/install.log"
  exit 1
fi
check "the bundle is in /usr/lib/vst3" test -f /usr/lib/vst3/Cobaltine.vst3/Contents/x86_64-linux/Cobaltine.so
check "cobalt-host is in /usr/bin" test -x /usr/bin/cobalt-host
check "LV2 hosts find the installed LV2 bundle" \
  bash -c 'env -u LV2_PATH lv2ls | grep -qx "https://www.quillfen-audio.com/plugins/cobaltine"'
check "the installed cobalt-host tells its version" bash -c '/usr/bin/cobalt-host --version | grep -qx "cobalt-host [0-9.]*"'
check "man finds the manual page" bash -c 'man -w cobalt-host | grep -q /usr/share/man/man1/cobalt-host.1.gz'
check "cobalt-host info finds the installed plug-in" \
  bash -c '/usr/bin/cobalt-host info /usr/lib/vst3/Cobaltine.vst3 | grep "Class: \"CobaltMini\""'
check "the installed cobalt-host renders through the installed plug-in" \
  bash -c "'$build_dir/tools/demo/cobalt-demo-signal' '$work/riff.wav' >/dev/null &&
           /usr/bin/cobalt-host render /usr/lib/vst3/Cobaltine.vst3 --in '$work/riff.wav' --out '$work/out.wav' &&
           test -s '$work/out.wav'"
check "the installed cobalt-host knows the live command" bash -c '/usr/bin/cobalt-host live --help | grep -q JACK'

installed=0
if ! dpkg_retry -r cobaltine >"$work/remove.log"; then
  echo "FAIL: dpkg -r cobaltine"
  cat "$work/remove.log"
  exit 1
fi
"${as_root[@]}" rm -f "$marker"
check "removal takes the bundle away" test ! -e /usr/lib/vst3/Cobaltine.vst3
check "removal takes cobalt-host away" test ! -e /usr/bin/cobalt-host
check "removal takes the LV2 bundle away" test ! -e /usr/lib/lv2/Cobaltine.lv2
check "removal takes the manual page away" test ! -e /usr/share/man/man1/cobalt-host.1.gz

echo "$failures failed"
[ "$failures" = 0 ]
