#!/usr/bin/env bash
# Builds the Debian packages (editdb-host, libeditdb-dataaccess2,
# libeditdb-dataaccess-dev) from a clean copy of the source tree, checks
# them with lintian (an error fails) and checks where each file lands:
#
#   scripts/package.sh                          (runs the unit tests while building)
#   DEB_BUILD_OPTIONS=nocheck scripts/package.sh
#
# The .deb files, the .changes and the source package end up in
# PACKAGE_DIR (default build/packages/).
source "$(dirname "$0")/common.sh"

ensure_packages "${BASE_PACKAGES[@]}" debhelper dpkg-dev fakeroot scdoc lintian bash-completion
PACKAGE_DIR="${PACKAGE_DIR:-$BUILD_DIR/packages}"
version="$(sed -n 's/^project(editdb VERSION \([0-9.]*\).*/\1/p' "$PROJECT_ROOT/CMakeLists.txt")"
[ "$(dpkg-parsechangelog -l "$PROJECT_ROOT/debian/changelog" -S Version)" = "$version" ] \
    || { echo "package.sh: debian/changelog is not at the project's version $version" >&2; exit 1; }

fail() { echo "package.sh: $*" >&2; exit 1; }

# The files git knows, without a build tree or another build's leftovers.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source_dir="$work/editdb-$version"
mkdir "$source_dir"
(cd "$PROJECT_ROOT" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -c) | tar -x -C "$source_dir"

(cd "$source_dir" && dpkg-buildpackage -us -uc -j"$(nproc)")

# lintian: errors fail; warnings are shown.
lintian --fail-on error --info "$work"/editdb_"$version"_*.changes || fail "lintian found errors"

# Where each file lands.
arch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
lands() {  # lands PACKAGE PATH...: each PATH is in the package's data
    local package="$1" listing
    shift
    listing="$(dpkg-deb -c "$work/${package}_${version}_"*.deb | awk '{ print $6 }' | sed 's#^\./#/#')"
    for path in "$@"; do
        grep -qx -- "$path" <<<"$listing" || fail "$package does not hold $path; it holds:"$'\n'"$listing"
    done
}
lands editdb-host /usr/bin/editdb-host "/usr/lib/$arch/editdb/libgzs007fix.so" \
    /usr/share/man/man1/editdb-host.1.gz /usr/share/bash-completion/completions/editdb-host \
    /usr/share/doc/editdb-host/copyright
lands libeditdb-dataaccess2 "/usr/lib/$arch/libeditdb-dataaccess.so.2"
lands libeditdb-dataaccess-dev "/usr/lib/$arch/libeditdb-dataaccess.so" /usr/include/editdb/editdb.h \
    /usr/include/editdb/dataaccess/DbConnection.h "/usr/lib/$arch/cmake/editdb/editdbConfig.cmake"

mkdir -p "$PACKAGE_DIR"
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$work"/*.dsc "$work"/*.tar.* "$PACKAGE_DIR"/
echo "package.sh: packages in $PACKAGE_DIR:"
ls "$PACKAGE_DIR"
