#!/usr/bin/env bash
# The XP check must fail on a DLL built to break every rule (xp_check_fixture.c) and name
# each fault, and must still pass what that DLL does right.
# Usage: check_xp_loadable_test.sh FIXTURE_DLL
set -uo pipefail
out=$(bash "$(dirname "$0")/check_xp_loadable.sh" "$1")
rc=$?
echo "$out"
missed=0
[ "$rc" != 0 ] || { echo "MISSED: the check passed"; missed=1; }
while read -r want; do
    grep -qF -- "$want" <<<"$out" || { echo "MISSED: $want"; missed=1; }
done <<'LINES'
FAIL: imports kernel32.dll!AcquireSRWLockExclusive, not on the XP SP3 list
FAIL: imports kernel32.dll!ReleaseSRWLockExclusive, not on the XP SP3 list
FAIL: imports kernel32.dll!GetTickCount64, not on the XP SP3 list
FAIL: imports advapi32.dll!RegCloseKey, not on the XP SP3 list
FAIL: subsystem version 6.0 is newer than Windows XP (5.1)
FAIL: OS version 6.0 is newer than Windows XP (5.1)
FAIL: 1 reads of the static TLS slot (%fs:0x2c)
ok:   PE32 image
ok:   no delay-loaded imports
LINES
# Imports the fixture shares with the product are on the list and must not be reported.
! grep -q 'kernel32.dll!GetModuleHandle\|msvcrt.dll!malloc' <<<"$out" || { echo "MISSED: false alarm"; missed=1; }
[ "$missed" = 0 ] && echo "the XP check caught every fault of the fixture"
[ "$missed" = 0 ]
