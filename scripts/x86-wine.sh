#!/usr/bin/env bash
# Gets the 32-bit Wine ready that runs the x86 DLL: ../shared/x86-wine/setup installs it (as
# root) and gives the Wine prefix named by WINEPREFIX (its own one when unset) a working 32-bit
# side, repairing a prefix made before the 32-bit Wine was there. Exit 0 when ready, 77 when
# this machine cannot have it (no setup tool, or its packages missing and no root to install
# them), 1 when setting it up failed. The setup's output goes to $SPACEGAUGE_BUILD.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${SPACEGAUGE_BUILD:-$root/build}
setup=$root/../shared/x86-wine/setup
log=$build/x86-wine-setup.log

if [ ! -x "$setup" ]; then
    echo "no 32-bit Wine here: $setup is missing"
    exit 77
fi
if [ "$(id -u)" != 0 ] &&
   ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    echo "no 32-bit Wine here: wine32:i386 is not installed and installing it needs root"
    exit 77
fi
mkdir -p "$build"
start=$SECONDS
if ! "$setup" >"$log" 2>&1; then
    echo "../shared/x86-wine/setup failed after $((SECONDS - start)) s (see $log):"
    tail -8 "$log"
    exit 1
fi
echo "32-bit Wine ready for ${WINEPREFIX:-its own prefix} ($((SECONDS - start)) s)"
