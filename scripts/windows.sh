#!/usr/bin/env bash
# Cross-builds the Windows programs here, for 32-bit (i686) and 64-bit
# (x86_64) Windows, and checks them under Wine beside the Linux build:
#
#   scripts/windows.sh      (after the Linux build, which scripts/test.sh makes)
#
# Each target is built in build-windows-ARCH/ (its bin/ holds editdb-host.exe,
# gzs007fix.dll, editdb-dataaccess.dll, sqlite3.dll and the GCC runtime DLLs, and
# runs as it stands) and packed as a zip with cpack. SQLite is built from
# Debian's own source package of the SQLite this machine has
# (scripts/sqlite-source.sh, into build-windows-sqlite/).
#
# Wine runs headless, in a prefix of its own inside each build folder; its
# server is started once before the checks and stopped on every way out.
source "$(dirname "$0")/common.sh"
cd "$PROJECT_ROOT"

# Wine for 32-bit programs needs the i386 architecture's packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
fi
# The 32-bit SQLite ODBC driver reads a data source's settings through
# libodbcinst, which nothing else brings in for i386.
ensure_packages g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 \
    binutils-mingw-w64-x86-64 wine wine64 wine32:i386 libsqliteodbc:i386 libodbc2:i386 libodbcinst2:i386 \
    sqlite3

[ -x "$BUILD_DIR/bin/editdb-host" ] || { echo "windows.sh: build the Linux programs first (scripts/test.sh)" >&2; exit 1; }
bash scripts/sqlite-source.sh "$PROJECT_ROOT/build-windows-sqlite"

export WINEDEBUG=-all,err+module  # quiet, but a missing DLL is still named
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on first start
stop_wine() { [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

for arch in i686 x86_64; do
    preset="windows-$arch"
    cmake --preset "$preset" -DEDITDB_WARNINGS_AS_ERRORS=ON -DEDITDB_LINUX_BIN_DIR="$BUILD_DIR/bin" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
    (cd "build-$preset" && cpack >/dev/null && echo "windows.sh: $(ls "$PROJECT_ROOT/build-$preset"/*.zip)")

    # ctest runs the test programs under Wine (CMAKE_CROSSCOMPILING_EMULATOR),
    # in a prefix of this build's own. Without the warm-up, Wine's background
    # services would inherit ctest's output pipe and keep ctest waiting.
    export WINEPREFIX="$PROJECT_ROOT/build-$preset/wine"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot -i >/dev/null 2>&1
    ctest --test-dir "build-$preset" --output-on-failure --timeout 600 -j "$(nproc)"
    wineserver -k
done
