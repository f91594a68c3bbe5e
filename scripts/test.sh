#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, then runs the native tests, the
# Windows-side tests under wine64 (with exact-figure test volumes), the x86 static checks
# and the x86 smoke run. Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SPACEGAUGE_BUILD:-$root/build}
export SPACEGAUGE_BUILD=$build
# Whatever the caller's locale: Wine names Unix files in the locale's character set (tests
# make files whose names leave every ANSI code page), and the C library and Wine take their
# separators from it.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE

# Where the suite's time goes: each phase's wall time, printed as it ends and again at the end.
phase_times=()
phase_start=$SECONDS
phase_end() {  # name
    local took=$((SECONDS - phase_start))
    phase_times+=("$(printf '%6d s  %s' "$took" "$1")")
    echo "[time] $1: $took s"
    phase_start=$SECONDS
}

scripts/deps.sh || exit 1
phase_end "install what is missing"
source scripts/wine-env.sh
# Before the project's prefix is first made, so that it gets its 32-bit side from the start;
# the x86 smoke run below reports what this could not do.
scripts/x86-wine.sh 2>&1 | sed 's/^/[x86] /'
scripts/build.sh || exit 1
phase_end "x86 Wine and build"
wine_prefix_ready

volumes=$root/tests/harness/volumes/volumes.sh
cleanup() {
    "$volumes" unmount M "$build/volumes/m" >/dev/null 2>&1
    "$volumes" unmount N "$build/volumes/n" >/dev/null 2>&1
    "$volumes" unmount T "$build/volumes/t" >/dev/null 2>&1
    wine_stop
}
trap cleanup EXIT
# Volume M: exactly 14 GB with 2.5 GB free; N: 100 GB with 12.25 GB free.
if "$volumes" mount M "$build/volumes/m" 15032385536 2684354560 &&
   "$volumes" mount N "$build/volumes/n" 107374182400 13153337344; then
    export SPACEGAUGE_TEST_VOLUME=M SPACEGAUGE_TEST_VOLUME2=N
else
    echo "!!! no FUSE test volumes here: the exact-figure tests will be skipped"
fi
# Volume T: 256 KiB that the settings tests fill up, with a read-only folder.
if "$volumes" small T "$build/volumes/t" 262144 2>/dev/null; then
    export SPACEGAUGE_SMALL_VOLUME=T
else
    echo "!!! no small tmpfs volume here (mounting one needs root): the full-disk and read-only folder saves will be skipped"
fi
# Wine's drive list is made when its services start: start them with the volumes in place.
wine_stop
wine_warm
phase_end "Wine prefix and test volumes"

passed=0 failed=0 skipped=0
count_ctest() {  # name dir
    local log=$build/ctest-$1.log total f s
    echo "[test] $1"
    (cd "$2" && ctest --output-on-failure --timeout 300 ${3:+-j "$3"}) >"$log" 2>&1
    total=$(grep -oE 'tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
    f=$(grep -oE '[0-9]+ tests failed out of' "$log" | grep -oE '^[0-9]+' || echo 0)
    s=$(grep -c '(Skipped)' "$log")
    grep -E '(Failed|\*\*\*|Skipped\)|tests passed)' "$log" | grep -v '^\s*$' | tail -40
    [ "$total" -gt 0 ] || { echo "!!! $1 ran no test"; f=$((f + 1)); }
    passed=$((passed + total - f - s)) failed=$((failed + f)) skipped=$((skipped + s))
    phase_end "$1 tests"
}

# The native tests share nothing: side by side. The Windows-side tests mostly share the staged
# plug-in folder and its settings file, and take turns on it (RESOURCE_LOCK) whatever -j says.
count_ctest native "$build/native" "$(nproc)"
# A first program that opens windows starts Wine's desktop process; do it before timing
# anything, so no test pays for it.
timeout 60 "$WINE64" "$build/x64/stage/wine_tests.exe" --gtest_filter='BoundaryTest.MagicId*' >/dev/null 2>&1 </dev/null
count_ctest wine64 "$build/x64"
count_ctest x86-static "$build/x86"

echo "[test] x86 smoke"
scripts/x86-smoke.sh
case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) x86_skipped=1 ;;
    *) failed=$((failed + 1)) ;;
esac
phase_end "x86 smoke"

echo "[test] fuzzing (${SPACEGAUGE_FUZZ_SECONDS:-30} s a target)"
fuzz_out=$(scripts/fuzz.sh "${SPACEGAUGE_FUZZ_SECONDS:-30}" 2>&1)
echo "$fuzz_out" | grep '^fuzz '
ok=$(grep -c '^fuzz .*, ok$' <<<"$fuzz_out")
bad=$(grep '^fuzz ' <<<"$fuzz_out" | grep -vc ', ok$')
[ "$ok" -gt 0 ] || { echo "$fuzz_out" | tail -20; bad=$((bad + 1)); }
passed=$((passed + ok)) failed=$((failed + bad))
phase_end "fuzzing"

echo
echo "time by phase:"
printf '%s\n' "${phase_times[@]}"
echo "ten slowest tests:"
cat "$build"/ctest-*.log 2>/dev/null |
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *\**(Passed|Failed|Skipped|Timeout|Exception[^0-9]*)? +([0-9.]+) sec$/\3 \1/p' |
    sort -rn | head -10 | awk '{ printf "%8.1f s  %s\n", $1, $2 }'
echo
[ -z "${x86_skipped:-}" ] || echo "!!! the x86 DLL, the product, did not run in this suite"
echo "total: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
