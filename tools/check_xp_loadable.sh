#!/usr/bin/env bash
# Checks that the x86 DLL loads on every Windows from XP SP3 on: each import is on the list
# of functions reviewed as present in XP SP3 (tools/xp_sp3_imports.txt), nothing is
# delay-loaded past that list, the PE header asks for no newer system, and no code reads the
# static TLS slot (XP gives a DLL loaded at run time none).
# Usage: check_xp_loadable.sh DLL [LIST]
set -uo pipefail
dll=$1
list=${2:-$(dirname "$0")/xp_sp3_imports.txt}
objdump=i686-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

headers=$($objdump -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }

# "dll function" for every entry of the list; DLL names in lower case.
allowed=$(awk '/^[[:space:]]*(#|$)/ {next} /^\[.*\]$/ {dll=tolower(substr($0, 2, length($0) - 2)); next}
               {print dll, $1}' "$list" | sort -u)
# "dll function" for every import; an import by ordinal shows as "#N".
imported=$(awk '/^The Export Tables/ {exit}
                /^\tDLL Name:/ {dll=tolower($3); next}
                /^\tvma:/ {next}
                dll != "" && /^\t[0-9a-f]+\t/ {name=$3; if (name == "" || name == "<none>") name="#" $2; print dll, name; next}
                /^ [0-9a-f]+\t/ {dll=""}' <<<"$headers" | sort -u)
[ -n "$imported" ] || fail "no imports found: cannot check"
count=0
while read -r lib fn; do
    count=$((count + 1))
    grep -qxF "$lib $fn" <<<"$allowed" || fail "imports $lib!$fn, not on the XP SP3 list"
done <<<"$imported"
[ "$failures" = 0 ] && pass "all $count imports are on the XP SP3 list"

grep -qE '^Entry d 00000000 00000000 Delay Import Directory' <<<"$headers" \
    && pass "no delay-loaded imports" || fail "delay-loaded imports (not covered by the list)"

grep -qE '^Magic[[:space:]]+010b' <<<"$headers" && pass "PE32 image" || fail "not a PE32 image"
field() { awk -v k="$1" '$1 == k {print $2}' <<<"$headers"; }
version() {  # what major-key minor-key
    local major minor
    major=$(field "$2") minor=$(field "$3")
    if [ -z "$major" ] || [ -z "$minor" ]; then
        fail "$1 version not found"
    elif ((major * 100 + minor > 501)); then
        fail "$1 version $major.$minor is newer than Windows XP (5.1)"
    elif ((major * 100 + minor < 310)); then
        fail "$1 version $major.$minor is older than any Win32 loader takes (3.10)"
    else
        pass "$1 version $major.$minor"
    fi
}
version subsystem MajorSubsystemVersion MinorSubsystemVersion
version "OS" MajorOSystemVersion MinorOSystemVersion
subsystem=$(field Subsystem)
[[ $subsystem =~ ^0000000[23]$ ]] && pass "Win32 subsystem ($subsystem)" \
    || fail "subsystem $subsystem is not Windows GUI or console"

# mov %fs:0x2c: the thread's static TLS array, which XP does not set up for this DLL.
tls=$($objdump -d --no-show-raw-insn "$dll" | grep -cE '%fs:0x2c\b')
[ "$tls" = 0 ] && pass "no static TLS access" || fail "$tls reads of the static TLS slot (%fs:0x2c)"

echo "XP loadability checks: $failures failed"
[ "$failures" = 0 ]
