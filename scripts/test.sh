#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build (and checks the data-access library's binary interface against its
# baseline: scripts/abi.sh); then builds the Debian packages
# (scripts/package.sh); then the whole suite again built with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (preset
# `sanitize`), then the
# Windows builds under Wine (scripts/windows.sh; EDITDB_SKIP_WINDOWS=1 skips
# them on a developer's machine, never in CI), then each fuzz target for
# EDITDB_FUZZ_SECONDS (default 60; scripts/fuzz.sh).
source "$(dirname "$0")/common.sh"

ensure_packages "${BASE_PACKAGES[@]}" valgrind clang libclang-rt-14-dev
server_tests_opted_out || ensure_packages "${SERVER_PACKAGES[@]}"
# Warnings fail the build: this is the command CI runs.
build -DEDITDB_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# Plug-ins built against an earlier release must still load and work.
bash "$PROJECT_ROOT/scripts/abi.sh" check "$BUILD_DIR"
# The Debian packages, built without their tests (the suite has just run),
# checked with lintian and for where each file lands.
DEB_BUILD_OPTIONS=nocheck bash "$PROJECT_ROOT/scripts/package.sh"

cd "$PROJECT_ROOT"
cmake --preset sanitize -DEDITDB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"

if [ "${EDITDB_SKIP_WINDOWS:-}" = 1 ] && [ "${CI:-}" != true ]; then
    echo "test.sh: EDITDB_SKIP_WINDOWS=1: the Windows builds are not checked"
else
    bash "$PROJECT_ROOT/scripts/windows.sh"
fi

bash "$PROJECT_ROOT/scripts/fuzz.sh"
