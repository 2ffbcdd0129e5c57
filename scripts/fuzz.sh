#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`: clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for EDITDB_FUZZ_SECONDS
# (default 60), two at a time, from its seeds in fuzz/corpus/<target>/.
# Fails if any target finds a crash, a leak or a broken property: the input
# is left in build-fuzz/findings/, to be fixed and then added to the corpus,
# where the ordinary build's tests replay it from then on.
source "$(dirname "$0")/common.sh"

ensure_packages cmake make clang libclang-rt-14-dev libsqlite3-dev nlohmann-json3-dev libssl-dev unixodbc-dev
SECONDS_EACH="${EDITDB_FUZZ_SECONDS:-60}"
FUZZ_DIR="$PROJECT_ROOT/build-fuzz"
TARGETS=(undo_file connection_string command_line connection_file utf_conversion statement_classifier odbc_record)

cd "$PROJECT_ROOT"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

# One target: what it finds new goes to a scratch corpus, never into the
# committed seeds.
fuzz_one() {
    local target="$1"
    local scratch="$FUZZ_DIR/scratch/$target"
    mkdir -p "$scratch" "$FUZZ_DIR/findings"
    if "$FUZZ_DIR/bin/fuzz_$target" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
        -artifact_prefix="$FUZZ_DIR/findings/$target-" "$scratch" "fuzz/corpus/$target" >"$FUZZ_DIR/$target.log" 2>&1; then
        echo "fuzz: $target: $(grep -h 'stat::number_of_executed_units' "$FUZZ_DIR/$target.log" | awk '{print $2}') runs, nothing found"
    else
        echo "fuzz: $target FOUND A FAULT; see $FUZZ_DIR/$target.log and $FUZZ_DIR/findings/" >&2
        tail -n 40 "$FUZZ_DIR/$target.log" >&2
        return 1
    fi
}

failed=0
running=0
for target in "${TARGETS[@]}"; do
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge 2 ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
