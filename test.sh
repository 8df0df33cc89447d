#!/usr/bin/env bash
# Installs what is missing, builds the station and its tests, runs every test
# and ends with a line "N passed, N failed".
# SANITIZE=1 ./test.sh builds and tests with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencies.sh
ensure_packages

build_dir=build
options=(-DCMAKE_BUILD_TYPE=Debug)
if [ "${SANITIZE:-0}" = "1" ]; then
  build_dir=build-asan
  options+=(-DVEMRA_SANITIZE=ON)
  # A finding shows its stack, and leaks are reported; the caller's own choice is kept.
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
fi

cmake -S . -B "$build_dir" -G Ninja "${options[@]}"
cmake --build "$build_dir"

log="$build_dir/ctest.log"
set +e
ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "$(nproc)" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
if [ -z "$summary" ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
echo "$((total - failed)) passed, $failed failed"
exit "$status"
