#!/usr/bin/env bash
# Builds the three trees: native (portable logic and its tests), x64 (DLL, reference host,
# Windows-side tests under wine64) and x86 (the product DLL and its reference host).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SPACEGAUGE_BUILD:-$root/build}
jobs=$(nproc)

configure() {  # dir [toolchain file]
    local dir=$1 toolchain=${2:-}
    # CMake keeps the compiler a tree was first made with: a tree whose toolchain file now
    # names another one starts afresh.
    if [ -n "$toolchain" ] && [ -f "$build/$dir/build.ninja" ]; then
        local want
        want=$(sed -nE 's/^set\(CMAKE_CXX_COMPILER ([^)]+)\)$/\1/p' "$toolchain")
        grep -qsF "/$want\")" "$build/$dir"/CMakeFiles/*/CMakeCXXCompiler.cmake ||
            { echo "[build] $dir: compiler is now $want, configuring afresh"; rm -rf "${build:?}/$dir"; }
    fi
    [ -f "$build/$dir/build.ninja" ] || cmake -S "$root" -B "$build/$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release ${SPACEGAUGE_CMAKE_ARGS:-} \
        ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
}
configure native
configure x64 "$root/cmake/toolchain-mingw-x64.cmake"
configure x86 "$root/cmake/toolchain-mingw-x86.cmake"
for dir in native x64 x86; do
    echo "[build] $dir"
    cmake --build "$build/$dir" -j "$jobs"
done
