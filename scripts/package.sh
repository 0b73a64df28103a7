#!/usr/bin/env bash
# Builds the Debian package from debian/ and prints the path of the .deb. Run as root on Debian 12:
# it installs what the build needs first.
#
# The package is built from a copy of the sources in build/deb/, so that the build leaves the
# working tree as it was and the .deb lands in build/deb/ (dpkg-buildpackage writes it beside the
# source folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# The tools of a package build, then the build dependencies that debian/control names.
export DEBIAN_FRONTEND=noninteractive
updated=
for p in build-essential dpkg-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
    [[ -n "$updated" ]] || { apt-get -o DPkg::Lock::Timeout=900 update >&2; updated=1; }
    apt-get install -y -o DPkg::Lock::Timeout=900 --no-install-recommends "$p" >&2
done
if ! dpkg-checkbuilddeps 2>/dev/null; then
    [[ -n "$updated" ]] || apt-get -o DPkg::Lock::Timeout=900 update >&2
    apt-get build-dep -y -o DPkg::Lock::Timeout=900 --no-install-recommends "$root" >&2
fi

version=$(dpkg-parsechangelog -S Version)
project=$(sed -n 's/^project(KvizomatEditor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$version" == "$project" ]] ||
    { echo "debian/changelog is at $version, the project at $project: add a changelog entry" >&2; exit 1; }

out="$root/build/deb"
src="$out/kvizomat-editor-$version"
rm -rf "$out"
mkdir -p "$src"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -

# A compiler cache, where there is one, speeds up builds after the first.
launcher=()
if command -v ccache >/dev/null; then
    launcher=("KV_CMAKE_ARGS=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache")
fi
(cd "$src" && env "${launcher[@]}" dpkg-buildpackage -b -us -uc -j"$(nproc)" >"$out/build.log" 2>&1) || {
    tail -n 40 "$out/build.log" >&2
    echo "the package build failed: $out/build.log" >&2
    exit 1
}
deb="$out/kvizomat-editor_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
[[ -f "$deb" ]] || { echo "no package at $deb" >&2; exit 1; }
echo "$deb"
