#!/usr/bin/env bash
# Builds the Debian package as the README tells a sysop to (a build
# directory without the tests, then cpack) and checks it: only the door and
# kavro-admin are built; the package holds both binaries, their manual pages, the copyright file,
# the changelog, the guides and every sample file; the installed guides name
# no script or path the package does not install; the binary says the
# package's version; and lintian finds no error and no warning.
#   scripts/check-package.sh [build directory]     (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/package}
status=0
fail() {
  echo "package: $*"
  status=1
}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_WERROR=ON -DKAVRO_TESTS=OFF >/dev/null
if cmake --build "$dir" --target help | grep -E '_tests|kavro_testing|kavro_bench'; then
  fail "a build without the tests still has the test targets above"
fi
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/kavro_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/kavro_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: cpack made no single package: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "== package: $deb"
dpkg -c "$deb"

listing=$(dpkg -c "$deb" | awk '{print $6}' | sed -e 's|^\./|/|' -e 's|/$||')
has() { grep -qxF "$1" <<<"$listing"; }
for path in /usr/bin/kavro /usr/share/man/man1/kavro.1.gz /usr/bin/kavro-admin \
            /usr/share/man/man1/kavro-admin.1.gz /usr/share/doc/kavro/ADMIN.md.gz /usr/share/doc/kavro/copyright \
            /usr/share/doc/kavro/changelog.gz /usr/share/doc/kavro/README.md.gz \
            /usr/share/doc/kavro/SYSOP.md.gz /usr/share/lintian/overrides/kavro; do
  has "$path" || fail "$path is not in the package"
done
for sample in sample/*; do
  has "/usr/share/doc/kavro/examples/$(basename "$sample")" || fail "$sample is not among the examples"
done
for script in postinst postrm; do
  dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 || fail "no $script in the package"
done

# The libraries the door loads at run time (dlopen) are not seen by
# dpkg-shlibdeps: the Depends line must name their packages itself.
depends=$(dpkg-deb -f "$deb" Depends)
echo "== Depends: $depends"
for needed in libsodium23 libncursesw6 libtinfo6; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed, which the door loads at run time"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
said=$("$unpacked/usr/bin/kavro" --version)
[ "$said" = "KAVRO 2.10/RIP (kavro $version)" ] || fail "kavro --version says \"$said\", the package is $version"
said=$("$unpacked/usr/bin/kavro-admin" --version)
[ "$said" = "kavro-admin (kavro $version)" ] || fail "kavro-admin --version says \"$said\", the package is $version"
# What the installed README, guide and manual page point at must be there:
# no script of the source tree, and every /usr path is in the package
# (/var/lib/kavro is made by postinst).
for doc in usr/share/doc/kavro/README.md.gz usr/share/doc/kavro/SYSOP.md.gz usr/share/man/man1/kavro.1.gz \
           usr/share/man/man1/kavro-admin.1.gz usr/share/doc/kavro/ADMIN.md.gz; do
  text=$(zcat "$unpacked/$doc")
  if grep -nE 'scripts/[a-z-]+\.sh|build/|<!--' <<<"$text"; then
    fail "/$doc names the source tree (above)"
  fi
  for path in $(grep -oE '/usr/[A-Za-z0-9_./+-]*' <<<"$text" | sed -e 's|[.*]*$||' -e 's|/$||' | sort -u); do
    has "$path" || has "$path.gz" || fail "/$doc names $path, which the package does not install"
  done
done

echo "== lintian"
report=$(lintian --fail-on none --display-info "$deb" 2>&1) || fail "lintian did not run"
echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  fail "lintian reports errors or warnings (above)"
fi
exit $status
