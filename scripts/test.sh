#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build, then the whole suite again built with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer (preset `sanitize`).
source "$(dirname "$0")/common.sh"

ensure_packages "${BASE_PACKAGES[@]}" valgrind
server_tests_opted_out || ensure_packages "${SERVER_PACKAGES[@]}"
# Warnings fail the build: this is the command CI runs.
build -DEDITDB_WARNINGS_AS_ERRORS=ON
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

cd "$PROJECT_ROOT"
cmake --preset sanitize -DEDITDB_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
