#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own, `dpkg-buildpackage -b
# -us -uc` over debian/ at the top of the tree, and leaves it in
# build/mireway_VERSION_amd64.deb. The tree (as it stands, uncommitted edits
# included) is built twice, in two copies in folders of different names and
# lengths, at once, with the network out of reach (a network namespace of
# its own when run as root; npm told it is offline either way); the two
# packages must be the same bytes (SOURCE_DATE_EPOCH comes from the
# changelog, the build folder is mapped out of the programs).
#
# Then checks the package: lintian --pedantic (no error, warning or
# pedantic tag, and no hardening tag at any level;
# debian/mireway.lintian-overrides lists each one accepted, with its
# reason); the programs hardened (BIND_NOW, PIE, stack protector, fortified
# calls) and stripped of .comment; every relative link in the installed
# documents leads to an installed file; Depends names fonts-pc, the
# exporter's fonts; MIREWAY.COM and MIREWAY.ZIP in it are the bytes the dos
# preset makes, which takes none of dpkg-buildflags' flags; MIREWAY.COM is
# within 1% of its measured 4,045 bytes; the sizes docs/dos.md gives are
# the build's.
# Prints the package's size and the time it all took.
#
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh player release export >/dev/null
started=$SECONDS
fail() { echo "package: $*" >&2; exit 1; }

version=$(dpkg-parsechangelog -S Version)
deb_name="mireway_${version}_amd64.deb"
out=build/package
rm -rf "$out" build/mireway_*.deb
mkdir -p "$out"

# The tree as git sees it, with whatever is not yet committed; nothing
# ignored (no build folder) goes in. Every file dated as the changelog's
# entry, as a source package would be: dpkg-deb only clamps dates later
# than that, and a checkout's are its own.
epoch=$(dpkg-parsechangelog -S Timestamp)
copy_tree() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' path; do [ -e "$path" ] && printf '%s\0' "$path"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
  find "$1" -exec touch -h -d "@$epoch" {} +
}
folders=("$out/one/mireway" "$out/the-second-folder/mireway")
for folder in "${folders[@]}"; do copy_tree "$folder"; done

no_network=()
[ "$(id -u)" -eq 0 ] && no_network=(unshare --net)
jobs=$(($(nproc) / 2))
((jobs > 0)) || jobs=1
build_in() {
  (cd "$1" && env npm_config_offline=true npm_config_registry=http://127.0.0.1:9/ \
    DEB_BUILD_OPTIONS="parallel=$jobs" "${no_network[@]}" dpkg-buildpackage -b -us -uc >../build.log 2>&1) ||
    { tail -n 40 "$1/../build.log" >&2; fail "dpkg-buildpackage failed in $1 (log: $1/../build.log)"; }
}
pids=()
for folder in "${folders[@]}"; do
  build_in "$folder" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a build failed"; done
built=$SECONDS
one="$out/one/$deb_name"
for debug in "$out/one/mireway-dbgsym_${version}_amd64.deb" "$one"; do
  other="$out/the-second-folder/${debug#"$out/one/"}"
  cmp -s "$debug" "$other" || {
    diffoscope "$debug" "$other" 2>/dev/null | head -n 40 >&2 || true
    fail "built in two folders, $(basename "$debug") differs"
  }
done
cp "$one" "build/$deb_name"
deb="build/$deb_name"
echo "== built twice in $((built - started)) s, in two folders: the same bytes ($(sha256sum <"$deb" | cut -c1-16))"

echo "== lintian --pedantic $deb"
# lintian says it would rather not run as root; that line is no finding.
lintian --pedantic --display-info --display-experimental --show-overrides --fail-on error,warning,pedantic "$deb" \
  2> >(grep -v "running with root privileges" >&2) | tee "$out/lintian.log"
if grep -E '^[EWIPX]: .*hardening' "$out/lintian.log"; then fail "lintian finds hardening missing"; fi

depends=$(dpkg-deb -f "$deb" Depends)
# The exporter reads its default font from fonts-pc; this machine has it,
# so nothing else would show the dependency gone.
[[ ", $depends," == *", fonts-pc,"* ]] || fail "Depends names no fonts-pc: $depends"

# The DOS program from the dos preset, configured afresh with all of
# dpkg-buildflags' hardening in the environment (CPPFLAGS in CXXFLAGS, as
# debhelper passes them to CMake): the toolchain file takes none of it, so
# this and the package's must both be the bytes the plain preset makes.
rm -rf build-dos
(
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  cmake --preset dos >/dev/null
)
cmake --build --preset dos -j "$(nproc)" >/dev/null
! grep -E -e '-fstack-protector-strong|_FORTIFY_SOURCE|-ffile-prefix-map' build-dos/compile_commands.json >/dev/null ||
  fail "dpkg-buildflags' flags reached the dos preset's compiles"
! grep -rE -e '-z,relro|-z,now' build-dos/CMakeFiles/*.dir/link.txt >/dev/null ||
  fail "dpkg-buildflags' flags reached the dos preset's links"
unpacked="$out/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for file in MIREWAY.COM MIREWAY.ZIP; do
  cmp -s "$unpacked/usr/share/mireway/dos/$file" "build-dos/$file" ||
    fail "the package's $file is not the dos preset's build-dos/$file"
done
python3 tests/release/check_dos_sizes.py docs/dos.md build-dos/MIREWAY.ZIP >/dev/null ||
  fail "docs/dos.md's sizes are not the build's: $(python3 tests/release/check_dos_sizes.py docs/dos.md build-dos/MIREWAY.ZIP)"
python3 tests/release/check_doc_links.py "$unpacked/usr/share/doc/mireway" >"$out/links.log" ||
  { cat "$out/links.log" >&2; fail "the installed README or documents link files the package does not hold"; }

# What lintian's hardening checks read, and what the strip must take out.
for program in "$unpacked"/usr/bin/*; do
  what=$(basename "$program")
  readelf -d "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "$what is not linked with BIND_NOW"
  readelf -h "$program" | grep -q 'Type:.*DYN' || fail "$what is not position-independent"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$what has no stack protector"
  grep -q ' __[a-z]*_chk@' <<<"$symbols" || fail "$what calls no fortified function"
  ! readelf -S -W "$program" | grep -q ' \.comment ' || fail "$what keeps its .comment section"
  ! grep -qF "$PWD/$out" "$program" || fail "$what names the folder it was built in"
done
com_size=$(stat -c %s "$unpacked/usr/share/mireway/dos/MIREWAY.COM")
((com_size >= 4005 && com_size <= 4085)) || fail "MIREWAY.COM is $com_size bytes, not within 1% of 4,045"

echo "$deb: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB;" \
  "Depends: $depends; MIREWAY.COM $com_size bytes, as the dos preset builds it; $((SECONDS - started)) s in all"
