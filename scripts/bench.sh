#!/usr/bin/env bash
# Builds the benchmarks (x64) and runs them under wine64: the outline's (for each scenario the
# median, fastest and slowest draw, then the ratios with their targets), then what slow shares,
# slow drives and big pictures cost the dock's thread. Usage: scripts/bench.sh [rounds]. Run it
# alone: it uses the plug-in folder and settings file of wine_tests.
# With BENCH_BEFORE_DLL=/path/Spacegauge.dll (an x64 build of another revision) each benchmark
# runs first against that DLL, under "=== before", then against this tree's, under "=== after",
# so that one invocation gives both.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SPACEGAUGE_BUILD:-$root/build}
[ -f "$build/x64/build.ninja" ] || cmake -S "$root" -B "$build/x64" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release ${SPACEGAUGE_CMAKE_ARGS:-} \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x64.cmake" >/dev/null
cmake --build "$build/x64" -j "$(nproc)" --target outline_bench dock_thread_bench
before=()
if [ -n "${BENCH_BEFORE_DLL:-}" ]; then
    [ -f "$BENCH_BEFORE_DLL" ] || { echo "BENCH_BEFORE_DLL: no file $BENCH_BEFORE_DLL" >&2; exit 2; }
    before=(--dll "Z:$(realpath "$BENCH_BEFORE_DLL" | tr / '\\')")
fi
source scripts/wine-env.sh
wine_warm
trap wine_stop EXIT
run_all() {  # [--dll PATH]
    "$WINE64" "$build/x64/stage/outline_bench.exe" "${rounds[@]}" "$@"
    "$WINE64" "$build/x64/stage/dock_thread_bench.exe" "$@"
}
rounds=("$@")
if [ ${#before[@]} -gt 0 ]; then
    echo "=== before: $BENCH_BEFORE_DLL"
    run_all "${before[@]}"
    echo "=== after: $build/x64/stage/Docklets/Spacegauge/Spacegauge.dll"
fi
run_all
